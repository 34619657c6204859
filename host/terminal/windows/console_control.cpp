/*
 * Finds the process's console, keeps its first state to put back once, and turns control events
 * into flags for the run. On a termination the handler's thread sets the flag and signals the
 * shared event; the run is expected to notice and end itself, and the handler ends the process
 * only after the grace time. Both of these ends and the atexit hook go through
 * restoreConsoleState(), where an atomic exchange lets one caller act. The state must be saved
 * before anything changes the console, or the changed state is what comes back.
 */
#include "host/terminal/windows/console_control.h"

#include <atomic>
#include <cstdlib>

#include "host/terminal/termination.h"

namespace host {
namespace {

constexpr DWORD kGraceMilliseconds = 2000;
constexpr UINT kHangUpExit = 129;

ConsoleState found;
std::atomic<bool> saved{false};
std::atomic<bool> restored{false};
std::atomic<bool> commandRunning{false};
std::atomic<std::uint8_t> termination{0};
// Set for a stretch of work that must not be cut in two (the rename to the counter's close).
std::atomic<bool> deferred{false};
KeyRequestFlags keyFlags;
std::atomic<ConsolePutBackNotice> putBackNotice{nullptr};

class ConsoleTermination final : public Termination {
 public:
  // Handing out a reference lets the caller poll the flag itself, without a call through this
  // class each time.
  [[nodiscard]] const std::atomic<std::uint8_t>& requestFlag() const noexcept override {
    return termination;
  }
  void endIfRequested() noexcept override { endIfTerminationRequested(); }
  void defer(bool on) noexcept override { deferred.store(on); }
};

// GetConsoleMode() fails for a file or a pipe, which is how a redirected standard handle is told
// from the console. In that case the console is opened by its own name.
HANDLE openConsole(DWORD standard, const wchar_t* name) {
  HANDLE handle = GetStdHandle(standard);
  DWORD mode = 0;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    return handle;
  }
  // The output needs read access as well as write access, since its mode, cursor and colours are
  // queried through the same handle.
  handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
    return nullptr;
  }
  return handle;
}

BOOL WINAPI onControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (!commandRunning.load()) {
        breakKeyTyped(keyFlags);
        SetEvent(requestEvent());
      }
      // Also answered while a command runs: FALSE would pass the event on to the default handler,
      // which ends this process.
      return TRUE;
    default:
      // The console is going away: the run gets its grace time to end by itself.
      termination.store(1);
      SetEvent(requestEvent());
      // Returning would let Windows end the process at once, so this thread stays and sleeps. If
      // the run ends sooner, the process exit takes the thread with it.
      Sleep(kGraceMilliseconds);
      // Windows ends the process a few seconds after the event anyway; the unit gets them.
      for (int waited = 0; deferred.load() && waited < 30; ++waited) {
        Sleep(100);
      }
      // Does nothing if the run's own thread has already begun putting the console back.
      restoreConsoleState();
      ExitProcess(kHangUpExit);
  }
}

}  // namespace

// The static is set once even if two threads ask together, and a null result is kept as well: a
// console gained later is not noticed.
HANDLE consoleInput() {
  static const HANDLE input = openConsole(STD_INPUT_HANDLE, L"CONIN$");
  return input;
}

HANDLE consoleOutput() {
  static const HANDLE output = openConsole(STD_OUTPUT_HANDLE, L"CONOUT$");
  return output;
}

void saveConsoleState() noexcept {
  if (saved.exchange(true)) {
    return;
  }
  if (const HANDLE input = consoleInput()) {
    found.haveInputMode = GetConsoleMode(input, &found.inputMode) != 0;
  }
  if (const HANDLE output = consoleOutput()) {
    found.haveOutputMode = GetConsoleMode(output, &found.outputMode) != 0;
    found.haveCursor = GetConsoleCursorInfo(output, &found.cursor) != 0;
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    found.haveAttributes = GetConsoleScreenBufferInfo(output, &screen) != 0;
    found.attributes = screen.wAttributes;
    found.inputCodePage = GetConsoleCP();
    found.outputCodePage = GetConsoleOutputCP();
    // Both calls report failure as 0, so the pair counts only when both are known.
    found.haveCodePages = found.inputCodePage != 0 && found.outputCodePage != 0;
  }
}

const ConsoleState& savedConsoleState() noexcept { return found; }

void restoreConsoleState() noexcept {
  // The order of the tests matters: a call before any save stops at `saved` and does not use up
  // the single restore.
  if (!saved.load() || restored.exchange(true)) {
    return;
  }
  applyConsoleState(found);
  if (const ConsolePutBackNotice notice = putBackNotice.load()) {
    notice();
  }
}

void setConsolePutBackNotice(ConsolePutBackNotice notice) noexcept { putBackNotice.store(notice); }

// Does not look at `saved` or `restored`, so it can be applied repeatedly and with a state that
// this process did not save.
void applyConsoleState(const ConsoleState& state) noexcept {
  if (state.haveInputMode) {
    SetConsoleMode(consoleInput(), state.inputMode);
  }
  if (state.haveOutputMode) {
    SetConsoleMode(consoleOutput(), state.outputMode);
  }
  if (state.haveCursor) {
    SetConsoleCursorInfo(consoleOutput(), &state.cursor);
  }
  if (state.haveAttributes) {
    SetConsoleTextAttribute(consoleOutput(), state.attributes);
  }
  if (state.haveCodePages) {
    SetConsoleCP(state.inputCodePage);
    SetConsoleOutputCP(state.outputCodePage);
  }
}

KeyRequestFlags& consoleKeyFlags() { return keyFlags; }

void setCommandRunning(bool running) noexcept { commandRunning.store(running); }

HANDLE requestEvent() {
  // Auto-reset: each wait consumes one wake-up and then looks at the flags.
  static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

void installTerminationHandlers() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  SetConsoleCtrlHandler(onControl, TRUE);
  std::atexit([] { restoreConsoleState(); });
}

bool terminationRequested() noexcept { return termination.load(std::memory_order_relaxed) != 0; }

// A request during a deferral is not lost: the flag stays set, and the first call after the
// deferral is lifted ends the process. Lifting it does not end anything by itself.
void endIfTerminationRequested() noexcept {
  if (terminationRequested() && !deferred.load()) {
    endByTermination();
  }
}

Termination& processTermination() noexcept {
  static ConsoleTermination record;
  return record;
}

void endByTermination() noexcept {
  restoreConsoleState();
  ExitProcess(kHangUpExit);
}

}  // namespace host
