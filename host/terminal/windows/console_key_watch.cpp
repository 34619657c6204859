#include "host/terminal/windows/console_key_watch.h"

#include <vector>

#include "host/terminal/termination.h"
#include "host/terminal/windows/console_control.h"

namespace host {
namespace {

constexpr wchar_t kBreakKey = 0x03;        // Ctrl+C
constexpr wchar_t kPauseKey = 0x13;        // Ctrl+S
constexpr wchar_t kPrinterEchoKey = 0x10;  // Ctrl+P
// How often the watch looks again at a queue that holds only keys left for others: the
// console's input stays signalled as long as anything is queued.
constexpr DWORD kRecheckMilliseconds = 15;

bool isKeyDown(const INPUT_RECORD& record) {
  return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0;
}

wchar_t characterOf(const INPUT_RECORD& record) {
  return record.EventType == KEY_EVENT ? record.Event.KeyEvent.uChar.UnicodeChar : 0;
}

bool isWatchedKey(const INPUT_RECORD& record) {
  const wchar_t c = characterOf(record);
  return record.EventType == KEY_EVENT &&
         (c == kBreakKey || c == kPauseKey || c == kPrinterEchoKey);
}

bool isRealKey(const INPUT_RECORD& record) {
  return isKeyDown(record) && !isModifierKey(record.Event.KeyEvent.wVirtualKeyCode);
}

bool pauseIsOn(const KeyRequestFlags& flags) { return flags.pauseOn.load() != 0; }

bool requestArrived(const KeyRequestFlags& flags) { return flags.requests.load() != 0; }

}  // namespace

std::mutex& consoleInputLock() {
  static std::mutex lock;
  return lock;
}

ConsoleKeyWatch::ConsoleKeyWatch(HANDLE input) : input_(input) {}

ConsoleKeyWatch::~ConsoleKeyWatch() { stop(); }

KeyRequestFlags& ConsoleKeyWatch::flags() { return consoleKeyFlags(); }

void ConsoleKeyWatch::start() {
  if (watching_ || input_ == nullptr || !GetConsoleMode(input_, &foundMode_)) {
    return;
  }
  if (!SetConsoleMode(input_, foundMode_ & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT))) {
    return;
  }
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  watching_ = true;
  thread_ = std::thread([this] { watch(); });
}

void ConsoleKeyWatch::stop() {
  if (!watching_) {
    return;
  }
  SetEvent(stop_);
  thread_.join();
  CloseHandle(stop_);
  stop_ = nullptr;
  // The thread has swallowed what it saw; keys typed since stay queued for the next reader.
  SetConsoleMode(input_, foundMode_);
  watching_ = false;
}

namespace {

// Whether any of the records is one the watch takes out of the queue.
bool holdsKeyToTake(const std::vector<INPUT_RECORD>& records, const KeyRequestFlags& requests) {
  for (const INPUT_RECORD& record : records) {
    if (isWatchedKey(record) || (pauseIsOn(requests) && isRealKey(record))) {
      return true;
    }
  }
  return false;
}

// Acts on the watched keys among the records taken; returns the others, for the queue again.
std::vector<INPUT_RECORD> actOnWatchedKeys(const std::vector<INPUT_RECORD>& records,
                                           KeyRequestFlags& requests) {
  std::vector<INPUT_RECORD> kept;
  for (const INPUT_RECORD& record : records) {
    if (isWatchedKey(record)) {
      if (isKeyDown(record)) {
        const wchar_t c = characterOf(record);
        if (c == kBreakKey) {
          breakKeyTyped(requests);
        } else if (c == kPauseKey) {
          pauseKeyTyped(requests);
        } else {
          printerEchoKeyTyped(requests);
        }
      }
      continue;
    }
    if (pauseIsOn(requests) && isRealKey(record)) {
      pauseEndingKeyTyped(requests);
      continue;
    }
    kept.push_back(record);
  }
  return kept;
}

}  // namespace

bool ConsoleKeyWatch::sift() {
  const std::lock_guard<std::mutex> lock(consoleInputLock());
  DWORD count = 0;
  if (!GetNumberOfConsoleInputEvents(input_, &count)) {
    return false;
  }
  if (count == 0) {
    return true;
  }
  std::vector<INPUT_RECORD> records(count);
  DWORD seen = 0;
  if (!PeekConsoleInputW(input_, records.data(), count, &seen)) {
    return false;
  }
  records.resize(seen);
  if (!holdsKeyToTake(records, flags())) {
    return true;
  }
  // The first `seen` records are the ones looked at: keys typed since come after them.
  DWORD read = 0;
  if (!ReadConsoleInputW(input_, records.data(), seen, &read)) {
    return false;
  }
  records.resize(read);
  const std::vector<INPUT_RECORD> kept = actOnWatchedKeys(records, flags());
  SetEvent(requestEvent());
  if (!kept.empty()) {
    DWORD written = 0;
    WriteConsoleInputW(input_, kept.data(), static_cast<DWORD>(kept.size()), &written);
  }
  return true;
}

void ConsoleKeyWatch::watch() {
  DWORD lastCount = 0;
  const HANDLE waits[2] = {stop_, input_};
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0 + 1) {
      return;  // stopped, or the console is gone
    }
    DWORD count = 0;
    GetNumberOfConsoleInputEvents(input_, &count);
    // The pause changes what a queued key means, so it is a reason to look again too.
    if (count != lastCount || pauseIsOn(flags())) {
      if (!sift()) {
        return;
      }
      GetNumberOfConsoleInputEvents(input_, &lastCount);
    }
    if (WaitForSingleObject(stop_, kRecheckMilliseconds) == WAIT_OBJECT_0) {
      return;
    }
  }
}

void ConsoleKeyWatch::waitForPauseKey() {
  if (!watching_) {
    pauseEndingKeyTyped(flags());  // no keyboard that could end the pause
    return;
  }
  while (!requestArrived(flags()) && !terminationRequested()) {
    WaitForSingleObject(requestEvent(), 100);
  }
  endIfTerminationRequested();
}

ConsoleKeyWatch& consoleKeyWatch() {
  static ConsoleKeyWatch watch(consoleInput());
  return watch;
}

bool isModifierKey(WORD virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

}  // namespace host
