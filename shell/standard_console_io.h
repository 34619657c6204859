#pragma once
// The interpreter's console on the process's standard input and output, as every host has it:
// the text written (to standard output, or to where the program sends it), and the command
// lines read from standard input, buffered, each shown as if typed when the input is no
// console. A host adds how standard input is read and output written, and its break key
// (posix/posix_shell_io.h, windows/windows_shell_io.h).
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/console_io.h"
#include "shell/shell_io.h"

namespace shell {

class StandardConsoleIo : public ShellIo {
 public:
  void write(std::string_view text) final;
  InputLine readLine() final;

 protected:
  StandardConsoleIo(ConsoleOutput output, bool inputIsConsole)
      : inputIsConsole_(inputIsConsole), output_(std::move(output)) {}

  // Writes all of `text` to standard output, or as much as a reader still takes.
  virtual void writeOutput(std::string_view text) = 0;
  // Waits for more of standard input and appends it to buffered_; sets endOfInput_ at its end.
  // Returns false at the end or on a break.
  virtual bool fillBuffer() = 0;

  std::string buffered_;
  bool endOfInput_ = false;
  const bool inputIsConsole_;

 private:
  std::optional<std::string> takeBufferedLine();

  ConsoleOutput output_;
};

}  // namespace shell
