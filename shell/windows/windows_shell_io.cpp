#include "shell/windows/windows_shell_io.h"

#include <array>
#include <atomic>
#include <utility>

#include "shell/console_io.h"

namespace shell {
namespace {

constexpr UINT kPcCodePage = 437;
// Windows runs the control handler on a thread of its own, shortly after the read it ended
// has returned.
constexpr DWORD kHandlerDelayMilliseconds = 50;

std::atomic<bool> breakFlag{false};

BOOL WINAPI noteBreak(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    breakFlag.store(true);
    return TRUE;
  }
  return FALSE;
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

}  // namespace

WindowsShellIo::WindowsShellIo(ConsoleOutput output)
    : StandardConsoleIo(std::move(output), isConsole(GetStdHandle(STD_INPUT_HANDLE))) {
  breakFlag.store(false);
  SetConsoleCtrlHandler(noteBreak, TRUE);
  if (isConsole(GetStdHandle(STD_OUTPUT_HANDLE))) {
    foundOutputPage_ = GetConsoleOutputCP();
    SetConsoleOutputCP(kPcCodePage);
  }
  if (inputIsConsole_) {
    foundInputPage_ = GetConsoleCP();
    SetConsoleCP(kPcCodePage);
  }
}

WindowsShellIo::~WindowsShellIo() {
  if (foundOutputPage_ != 0) {
    SetConsoleOutputCP(foundOutputPage_);
  }
  if (foundInputPage_ != 0) {
    SetConsoleCP(foundInputPage_);
  }
  SetConsoleCtrlHandler(noteBreak, FALSE);
}

void WindowsShellIo::writeOutput(std::string_view text) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return;  // nobody reads our output any more; the commands still do their work
    }
    text.remove_prefix(written);
  }
}

bool WindowsShellIo::fillBuffer() {
  std::array<char, 4096> chunk{};
  DWORD got = 0;
  const BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk.data(),
                             static_cast<DWORD>(chunk.size()), &got, nullptr);
  if (read && got > 0) {
    buffered_.append(chunk.data(), got);
    return true;
  }
  // Ctrl+C ends the console's read with nothing; its handler says so a moment later.
  if (inputIsConsole_) {
    Sleep(kHandlerDelayMilliseconds);
    if (breakPending()) {
      return false;
    }
  }
  endOfInput_ = true;
  return false;
}

bool WindowsShellIo::breakPending() const { return breakFlag.load(); }

void WindowsShellIo::clearBreak() { breakFlag.store(false); }

void WindowsShellIo::showBreak() {
  write("^C");
  write(lineEnd);
}

// Inside the program too, Ctrl+C typed is the break key: the console sends it to this handler
// first, the last one installed.
std::unique_ptr<ShellIo> openConsoleIo(ConsoleHost /*host*/, ConsoleOutput output) {
  return std::make_unique<WindowsShellIo>(std::move(output));
}

// The console answers its own question cheaply; the answer given is not needed.
std::unique_ptr<ShellIo> openConsoleIo(ConsoleHost host, ConsoleOutput output,
                                       bool /*inputIsConsole*/) {
  return openConsoleIo(host, std::move(output));
}

bool inputIsConsole() { return isConsole(GetStdHandle(STD_INPUT_HANDLE)); }

// The console does not show Ctrl+C; the interpreter writes "^C" itself.
bool consoleEchoesBreak() { return false; }

}  // namespace shell
