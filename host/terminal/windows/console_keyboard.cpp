#include <mutex>

#include "host/common/windows/windows_text.h"
#include "host/terminal/keyboard.h"
#include "host/terminal/termination.h"
#include "host/terminal/windows/console_control.h"
#include "host/terminal/windows/console_key_watch.h"

namespace host {
namespace {

// The first byte a key gives a DOS program: its character in the PC character set, or 0 for
// a key without one (the cursor and function keys).
std::optional<std::uint8_t> byteOfKey(const KEY_EVENT_RECORD& key) {
  if (!key.bKeyDown || isModifierKey(key.wVirtualKeyCode)) {
    return std::nullopt;
  }
  const wchar_t c = key.uChar.UnicodeChar;
  if (c == 0) {
    return 0;
  }
  const auto bytes = dosBytesOfWide(std::wstring_view(&c, 1));
  return bytes ? static_cast<std::uint8_t>((*bytes)[0]) : std::uint8_t{'?'};
}

// The key wait's mode for as long as it waits: Ctrl+C is a key like the others.
class RawInput {
 public:
  explicit RawInput(HANDLE input) : input_(input) {
    set_ = GetConsoleMode(input_, &found_) &&
           SetConsoleMode(input_, found_ & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
  }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;
  ~RawInput() {
    if (set_) {
      SetConsoleMode(input_, found_);
    }
  }

 private:
  HANDLE input_;
  DWORD found_ = 0;
  bool set_ = false;
};

}  // namespace

void flushKeyboard() {
  if (const HANDLE input = consoleInput()) {
    const std::lock_guard<std::mutex> lock(consoleInputLock());
    FlushConsoleInputBuffer(input);
  }
}

std::uint8_t flushAndReadKey() {
  const HANDLE input = consoleInput();
  if (input == nullptr) {
    return 0;
  }
  const RawInput raw(input);
  flushKeyboard();
  for (;;) {
    endIfTerminationRequested();
    if (WaitForSingleObject(input, 100) != WAIT_OBJECT_0) {
      continue;
    }
    const std::lock_guard<std::mutex> lock(consoleInputLock());
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(input, &count)) {
      return 0;
    }
    if (count == 0) {
      continue;  // the watch took it
    }
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read)) {
      return 0;
    }
    if (read == 1 && record.EventType == KEY_EVENT) {
      if (const auto byte = byteOfKey(record.Event.KeyEvent)) {
        return *byte;
      }
    }
  }
}

}  // namespace host
