#pragma once
// The interpreter's console on the process's standard input and output under Windows. Ctrl+C
// only sets a flag (console control handler); a read of a command line that it interrupts
// comes back empty. On the console, the PC character set is its code page while the
// interpreter runs, so that the bytes it prints show as they would on a PC.
#include <windows.h>

#include <optional>
#include <string>

#include "shell/console_io.h"
#include "shell/standard_console_io.h"

namespace shell {

class WindowsShellIo final : public StandardConsoleIo {
 public:
  explicit WindowsShellIo(ConsoleOutput output = {});
  ~WindowsShellIo() override;

  [[nodiscard]] bool breakPending() const override;
  void clearBreak() override;
  void showBreak() override;

 private:
  void writeOutput(std::string_view text) override;
  bool fillBuffer() override;

  UINT foundInputPage_ = 0;
  UINT foundOutputPage_ = 0;
};

}  // namespace shell
