#pragma once
// The command interpreter: carries out command lines, batch files and the interactive
// session over a DOS. Every character of a line is literal: no pipes, redirection or
// command separators, so a line built from file contents never starts another command.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"
#include "shell/command_line.h"
#include "shell/shell_io.h"

namespace shell {

class Interpreter {
 public:
  // How deep CALLs may nest before one is refused.
  static constexpr std::size_t maxCallDepth = 64;

  Interpreter(host::Dos& dos, ShellIo& io);

  // Runs one command line and every batch file it starts, until they end, EXIT, or a break.
  void runLine(std::string_view line);
  // Prompts and runs the lines typed until EXIT or the end of input.
  void runInteractive();

  [[nodiscard]] bool exitRequested() const { return exitRequested_; }
  [[nodiscard]] bool echoOn() const { return echoOn_; }

 private:
  struct BatchRun {
    std::vector<std::string> lines;
    std::size_t next = 0;
  };

  void execute(std::string_view line);
  void dispatch(const CommandWord& word);
  void runBatches();
  void runBatchLine(std::string_view line);
  void stopBatches();
  // `chain`: the batch file replaces the one running, as naming a batch file in a batch does.
  void startBatch(std::string_view word, bool chain);
  void echo(std::string_view rest);
  void call(std::string_view rest);
  // The command an IF line runs, or nothing when the condition is false or malformed.
  std::optional<std::string_view> conditionalCommand(std::string_view rest);

  host::Dos& dos_;
  ShellIo& io_;
  std::vector<BatchRun> batches_;
  bool echoOn_ = true;
  bool echoBeforeBatches_ = true;
  bool exitRequested_ = false;
};

}  // namespace shell
