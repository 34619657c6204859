#pragma once
// The Windows console for one process: its handles, its state as first found and put back by
// one function, and the console control handler.
//
// The control handler runs on a thread of its own that Windows starts. Ctrl+C and Ctrl+Break
// are the break key while the run watches (they only set its flag); while a command runs
// they are the command's, and the program outlives them. Closing the console, logging off
// and shutting down are a termination: recorded for the run to act on at its next step, and
// if it has not ended within a short grace time the handler puts the console back and ends
// the process itself (exit status 129, as a hang-up ends it on Linux).
#include <windows.h>

#include "host/terminal/key_watch.h"

namespace host {

// The console's input and output, whether or not the standard handles are redirected; null
// when the process has no console. Opened once.
HANDLE consoleInput();
HANDLE consoleOutput();

// What the program changes of the console and puts back: the modes, the code pages, the
// cursor and the colours, each only where the console told it.
struct ConsoleState {
  bool haveInputMode = false;
  DWORD inputMode = 0;
  bool haveOutputMode = false;
  DWORD outputMode = 0;
  bool haveCursor = false;
  CONSOLE_CURSOR_INFO cursor{};
  bool haveAttributes = false;
  WORD attributes = 0;
  bool haveCodePages = false;
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
};

// Keeps the console's state as first found; only the first call counts.
void saveConsoleState() noexcept;
// What saveConsoleState() found (nothing before it ran).
const ConsoleState& savedConsoleState() noexcept;
// Puts back what saveConsoleState() found. Idempotent: only the first call acts.
void restoreConsoleState() noexcept;
// Called once restoreConsoleState() has put the console back: the kill watcher sets it when it
// starts (console_watch.h), so that it knows it may leave. The console knows no watcher.
using ConsolePutBackNotice = void (*)() noexcept;
void setConsolePutBackNotice(ConsolePutBackNotice notice) noexcept;
// Sets the console to `state`: what restoreConsoleState() does, and the kill watcher after
// the program is gone (console_watch.h).
void applyConsoleState(const ConsoleState& state) noexcept;

// The key requests the control handler and the key watch set.
KeyRequestFlags& consoleKeyFlags();
// Set around every command: Ctrl+C and Ctrl+Break are then the command's.
void setCommandRunning(bool running) noexcept;

// Set whenever a request or a termination arrives, for waits to wake on.
HANDLE requestEvent();

}  // namespace host
