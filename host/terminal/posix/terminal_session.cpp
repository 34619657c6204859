/*
 * Joins the terminal session calls to the POSIX keyboard, restore and signal code.
 */
#include "host/terminal/terminal_session.h"

#include "host/terminal/posix/death_watch.h"
#include "host/terminal/posix/keyboard_posix.h"
#include "host/terminal/posix/terminal_restore.h"
#include "host/terminal/posix/termination_signals.h"

namespace host {

void takeTerminal(bool inputIsTerminal) {
  // Noted first, since keyboardTerminalFd() chooses only once; the mode is saved before the
  // foreground changes hands.
  noteInputIsTerminal(inputIsTerminal);
  saveTerminalState(keyboardTerminalFd());
  takeForeground(keyboardTerminalFd());
  installTerminationHandlers();
}

void guardAgainstKill() { guardWithDeathWatch(); }

KeyWatch& keyboardWatch() { return terminalKeyWatch(); }

void giveTerminalBack() noexcept { restoreTerminal(); }

Termination& processTermination() noexcept { return signalTermination(); }

}  // namespace host
