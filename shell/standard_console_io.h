#pragma once
// The interpreter's console on the process's standard input and output, as every host has it:
// the text written (to standard output, or to where the program sends it), and the command
// lines read from standard input, buffered, each shown as if typed when the input is no
// console. On a console that is a screen (a terminal that can be addressed, the Windows
// console) the line is read key by key and edited as DOS's line input does (line_editor.h).
// A host adds how standard input is read and output written, its keys, and its break key
// (posix/posix_shell_io.h, windows/windows_shell_io.h).
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/terminal/editing_keys.h"
#include "shell/console_io.h"
#include "shell/line_editor.h"
#include "shell/shell_io.h"

namespace shell {

class StandardConsoleIo : public ShellIo {
 public:
  void write(std::string_view text) final;
  InputLine readLine() final;
  // Read from elsewhere than a keyboard, a key is the first character of the next line, not
  // shown: it is no answer to be seen (PAUSE).
  std::optional<char> readKey() override;

 protected:
  StandardConsoleIo(ConsoleOutput output, bool inputIsConsole)
      : inputIsConsole_(inputIsConsole), output_(std::move(output)) {}

  // Writes all of `text` to standard output, or as much as a reader still takes.
  virtual void writeOutput(std::string_view text) = 0;
  // Waits for more of standard input and appends it to buffered_; sets endOfInput_ at its end.
  // Returns false at the end or on a break.
  virtual bool fillBuffer() = 0;
  // The next key pressed, for the line editor; none at the end of input or on a break.
  virtual std::optional<host::KeyPress> readKeyPress() { return std::nullopt; }

  // The next line of standard input as it came, shown (as if typed) or not.
  InputLine nextLine(bool shown);

  // Whether the text goes to where the program sends it rather than standard output.
  [[nodiscard]] bool hasOwnOutput() const { return static_cast<bool>(output_); }

  std::string buffered_;
  bool endOfInput_ = false;
  const bool inputIsConsole_;
  // Lines are edited here, key by key (set by the host once it knows its console).
  bool editsLines_ = false;

 private:
  std::optional<std::string> takeBufferedLine();
  InputLine readEditedLine();

  LineEditor editor_;

  ConsoleOutput output_;
};

}  // namespace shell
