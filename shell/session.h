#pragma once
// What the interpreter's commands work on: the DOS, the console and the output of the command
// running, the environment, ERRORLEVEL, the ECHO setting and the batch files in progress.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"
#include "shell/environment.h"
#include "shell/shell_io.h"

namespace shell {

// One batch file being carried out.
struct BatchRun {
  std::vector<std::string> lines;
  std::size_t next = 0;
  // %0 (the name as written) and the parameters after it; SHIFT drops the first.
  std::vector<std::string> parameters;
  // Started from one of the program's own lines (its rename script): its lines are as literal
  // as that line, with no %-expansion and no redirection.
  bool literal = false;
};

class Session {
 public:
  // How deep CALLs may nest before one is refused.
  static constexpr std::size_t maxCallDepth = 64;

  Session(host::Dos& dos, ShellIo& console);

  // Where the running command's text goes and its input comes from: the console, or what
  // the command line redirected it to.
  [[nodiscard]] ShellIo& io() const { return *io_; }
  void setIo(ShellIo& io) { io_ = &io; }
  // The files a redirection gave the running command, for a program it starts.
  std::optional<host::Handle> redirectedInput;
  std::optional<host::Handle> redirectedOutput;
  // The user's console, whatever is redirected: for the break key and its question.
  [[nodiscard]] ShellIo& console() const { return console_; }

  // Starts the batch file at `path`, named `name` as written (its %0), with `parameters`
  // after it; `chain`: in place of the batch file running, as naming a batch file in a batch
  // file does. False when it cannot be read (nothing printed).
  bool startBatch(std::string_view path, std::string_view name, std::string_view parameters,
                  bool chain);
  // The same for a batch file's lines read already (nothing: it could not be read).
  bool startBatchLines(std::optional<std::vector<std::string>> lines, std::string_view name,
                       std::string_view parameters, bool chain);
  // Whether the line running is one of the program's own, or comes from one.
  bool literalLine = false;
  // Ends the batch file on top, once its last line has run.
  void finishBatch();
  void stopBatches();
  [[nodiscard]] bool inBatch() const { return !batches.empty(); }

  host::Dos& dos;
  Environment environment;
  int errorLevel = 0;
  bool echoOn = true;
  bool exitRequested = false;
  // Lines come from the user at the prompt: COPY asks before it replaces a file then.
  bool interactive = false;
  std::vector<BatchRun> batches;
  bool inFor = false;  // FOR's command is running: FOR does not nest
  // Carries out a command line in this session: IF and FOR run their commands through it.
  std::function<void(std::string_view)> runCommand;

 private:
  ShellIo& console_;
  ShellIo* io_;
  bool echoBeforeBatches_ = true;
};

}  // namespace shell
