#pragma once
// The command interpreter: carries out command lines, batch files and the interactive
// session over a DOS.
//
// Two kinds of line: the program's own (runLine) are literal, every character of them is
// part of the one command they hold, so that a line built from file contents never starts
// another command or writes a file; the lines users type, give with /C or write in batch
// files (runUserLine) are read as DOS reads them, with "<", ">", ">>" and "|", and in batch
// files %0 to %9, %% and %NAME%.
#include <cstddef>
#include <optional>
#include <string_view>

#include "host/dos/dos.h"
#include "shell/command_description.h"
#include "shell/redirected_io.h"
#include "shell/session.h"
#include "shell/shell_io.h"

namespace shell {

class StageFiles;

class Interpreter {
 public:
  // How deep CALLs may nest before one is refused.
  static constexpr std::size_t maxCallDepth = Session::maxCallDepth;

  Interpreter(host::Dos& dos, ShellIo& io);
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs one of the program's own command lines, literally, and every batch file it starts,
  // until they end, EXIT, or a break.
  void runLine(std::string_view line);
  // Runs a line as a user wrote it, with redirection and pipes, and the batch files it starts.
  void runUserLine(std::string_view line);
  // Prompts and runs the lines typed until EXIT or the end of input.
  void runInteractive();

  [[nodiscard]] bool exitRequested() const { return session_.exitRequested; }
  [[nodiscard]] bool echoOn() const { return session_.echoOn; }
  // The ERRORLEVEL the last program left: what "brixcmd /C" ends with.
  [[nodiscard]] int errorLevel() const { return session_.errorLevel; }

 private:
  void carryOut(std::string_view line, bool literal);
  // A user's line: parsed once into its pipeline, each command run with its redirections.
  void runPipeline(std::string_view line);
  // One command of a pipeline, its input from the stage before (`piped`, taken) or a file,
  // its output to a file or, unless it is the `last`, to a new `piped` for the next one;
  // false when its files could not be had and the pipeline stops.
  bool runStage(const CommandDescription& command, std::optional<host::Handle>& piped, bool last);
  bool redirect(const CommandDescription& command, RedirectedIo& io, StageFiles& files,
                std::optional<host::Handle>* pipeToNext);
  void execute(const CommandDescription& command);
  // Runs batch lines while more than `floor` batch files are in progress.
  void runBatches(std::size_t floor);
  void runBatchLine(std::string_view line);
  // A command raised: the batch files stop and the console shows the words.
  void failCommandLine(std::string_view words);
  // After Ctrl+C in a batch file: whether the user ends it.
  bool confirmTermination();

  Session session_;
};

}  // namespace shell
