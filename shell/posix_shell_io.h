#pragma once
// The interpreter's console on the process's standard input and output. Ctrl+C only sets a
// flag (SIGINT handler); waiting for input is interrupted by it.
#include <optional>
#include <string>

#include "shell/shell_io.h"

namespace shell {

class PosixShellIo : public ShellIo {
 public:
  // Installs the SIGINT handler for the life of the object.
  PosixShellIo();
  ~PosixShellIo() override;

  void write(std::string_view text) override;
  InputLine readLine() override;
  [[nodiscard]] bool breakPending() const override;
  void clearBreak() override;
  void showBreak() override;

 private:
  std::optional<std::string> takeBufferedLine();
  bool fillBuffer();  // false at end of input or on a break

  std::string buffered_;
  bool endOfInput_ = false;
  bool inputIsTerminal_ = false;
};

}  // namespace shell
