#include "host/terminal/terminal_session.h"

#include "host/terminal/termination.h"
#include "host/terminal/windows/console_control.h"
#include "host/terminal/windows/console_key_watch.h"
#include "host/terminal/windows/console_watch.h"

namespace host {

// The console is found by its own handles, whatever standard input is.
void takeTerminal(bool /*inputIsTerminal*/) {
  saveConsoleState();
  installTerminationHandlers();
}

void guardAgainstKill() { startConsoleWatch(); }

KeyWatch& keyboardWatch() { return consoleKeyWatch(); }

void giveTerminalBack() noexcept { restoreConsoleState(); }

}  // namespace host
