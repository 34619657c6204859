#include "shell/windows/windows_shell_io.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <utility>

#include "host/terminal/windows/console_editing_keys.h"
#include "shell/console_io.h"

namespace shell {
namespace {

constexpr UINT kPcCodePage = 437;
// Windows runs the control handler on a thread of its own, shortly after the read it ended
// has returned.
constexpr DWORD kHandlerDelayMilliseconds = 50;
// How long a wait for a key goes before it looks at the break flag again.
constexpr DWORD kKeyWaitMilliseconds = 100;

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

// How long one wait for a key may last: a short one, so that Ctrl+C is seen, and never past
// the deadline; nothing once the deadline has passed.
std::optional<DWORD> waitBefore(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!deadline) {
    return kKeyWaitMilliseconds;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      *deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) {
    return std::nullopt;
  }
  return std::min(kKeyWaitMilliseconds, static_cast<DWORD>(left.count()));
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
  // The line is edited here when the console shows our own output; inside the program its
  // screen draws the text, and the console's own line input stays.
  editsLines_ = inputIsConsole_ && !hasOwnOutput() && isConsole(GetStdHandle(STD_OUTPUT_HANDLE));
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

std::optional<host::KeyPress> WindowsShellIo::nextKeyPress(
    std::optional<std::chrono::steady_clock::time_point> deadline, bool& timedOut) {
  timedOut = false;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    if (breakPending()) {
      return std::nullopt;
    }
    if (!repeated_.empty()) {
      host::KeyPress key = repeated_.front();
      repeated_.pop_front();
      return key;
    }
    const std::optional<DWORD> wait = waitBefore(deadline);
    if (!wait) {
      timedOut = true;
      return std::nullopt;
    }
    const DWORD waited = WaitForSingleObject(input, *wait);
    if (waited == WAIT_TIMEOUT) {
      continue;
    }
    INPUT_RECORD record{};
    DWORD read = 0;
    if (waited != WAIT_OBJECT_0 || !ReadConsoleInputW(input, &record, 1, &read)) {
      endOfInput_ = true;
      return std::nullopt;
    }
    if (read != 1 || record.EventType != KEY_EVENT) {
      continue;
    }
    const std::optional<host::KeyPress> key = host::editingKeyOf(record.Event.KeyEvent);
    if (!key) {
      continue;
    }
    for (WORD repeat = 1; repeat < record.Event.KeyEvent.wRepeatCount; ++repeat) {
      repeated_.push_back(*key);
    }
    return key;
  }
}

std::optional<host::KeyPress> WindowsShellIo::readKeyPress() {
  bool timedOut = false;
  return nextKeyPress(std::nullopt, timedOut);
}

namespace {

// The byte a key gives a DOS program that reads one: its character, or what DOS gives for
// the keys that have one of their own; 0 for the others.
char byteOfKey(const host::KeyPress& key) {
  if (!key.text.empty()) {
    return key.text.front();
  }
  switch (key.key) {
    case host::EditingKey::enter:
      return '\r';
    case host::EditingKey::escape:
      return '\x1b';
    case host::EditingKey::backspace:
      return '\b';
    case host::EditingKey::endOfFile:
      return '\x1a';
    default:
      return '\0';
  }
}

}  // namespace

std::optional<char> WindowsShellIo::readKey() {
  if (!editsLines_) {
    return StandardConsoleIo::readKey();
  }
  const std::optional<host::KeyPress> key = readKeyPress();
  if (!key) {
    return std::nullopt;
  }
  return byteOfKey(*key);
}

ShellIo::TimedKey WindowsShellIo::readKeyWithin(std::chrono::milliseconds limit) {
  if (!editsLines_) {
    return {readKey(), false};
  }
  bool timedOut = false;
  const std::optional<host::KeyPress> key =
      nextKeyPress(std::chrono::steady_clock::now() + limit, timedOut);
  if (!key) {
    return {std::nullopt, timedOut};
  }
  return {byteOfKey(*key), false};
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
