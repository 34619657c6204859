#pragma once
// The interpreter's console on the process's standard input and output under Windows. Ctrl+C
// only sets a flag (console control handler); a read of a command line that it interrupts
// comes back empty. On the console, the PC character set is its code page while the
// interpreter runs, so that the bytes it prints show as they would on a PC.
#include <windows.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "host/terminal/editing_keys.h"
#include "shell/console_io.h"
#include "shell/standard_console_io.h"

namespace shell {

class WindowsShellIo final : public StandardConsoleIo {
 public:
  explicit WindowsShellIo(ConsoleOutput output = {});
  ~WindowsShellIo() override;

  // On the console one key as it is pressed, from its key events.
  std::optional<char> readKey() override;
  TimedKey readKeyWithin(std::chrono::milliseconds limit) override;
  [[nodiscard]] bool breakPending() const override;
  void clearBreak() override;
  void showBreak() override;

 private:
  void writeOutput(std::string_view text) override;
  bool fillBuffer() override;
  std::optional<host::KeyPress> readKeyPress() override;
  // The next key press before `deadline` (none: no limit); `timedOut` when it passed first.
  std::optional<host::KeyPress> nextKeyPress(
      std::optional<std::chrono::steady_clock::time_point> deadline, bool& timedOut);

  // The repeats of a key held down, still to be read.
  std::deque<host::KeyPress> repeated_;

  UINT foundInputPage_ = 0;
  UINT foundOutputPage_ = 0;
};

}  // namespace shell
