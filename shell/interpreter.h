#pragma once
// The command interpreter: carries out command lines, batch files and the interactive
// session over a DOS. Every character of a line is literal: no pipes, redirection or
// command separators, so a line built from file contents never starts another command.
#include <cstddef>
#include <string_view>

#include "host/dos/dos.h"
#include "shell/session.h"
#include "shell/shell_io.h"

namespace shell {

class Interpreter {
 public:
  // How deep CALLs may nest before one is refused.
  static constexpr std::size_t maxCallDepth = Session::maxCallDepth;

  Interpreter(host::Dos& dos, ShellIo& io);
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs one command line and every batch file it starts, until they end, EXIT, or a break.
  void runLine(std::string_view line);
  // Prompts and runs the lines typed until EXIT or the end of input.
  void runInteractive();

  [[nodiscard]] bool exitRequested() const { return session_.exitRequested; }
  [[nodiscard]] bool echoOn() const { return session_.echoOn; }

 private:
  void execute(std::string_view line);
  void runBatches();
  void runBatchLine(std::string_view line);
  // A command raised: the batch files stop and the console shows the words.
  void failCommandLine(std::string_view words);

  Session session_;
};

}  // namespace shell
