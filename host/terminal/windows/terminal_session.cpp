#include "host/terminal/terminal_session.h"

#include "host/terminal/termination.h"
#include "host/terminal/windows/console_control.h"
#include "host/terminal/windows/console_key_watch.h"

namespace host {

void takeTerminal() {
  saveConsoleState();
  installTerminationHandlers();
}

// Not done on Windows yet: a process ended by TerminateProcess leaves the console's modes and
// cursor as they were at that moment (cmd.exe sets its own input mode again at its prompt).
void guardAgainstKill() {}

KeyWatch& keyboardWatch() { return consoleKeyWatch(); }

void giveTerminalBack() noexcept { restoreConsoleState(); }

}  // namespace host
