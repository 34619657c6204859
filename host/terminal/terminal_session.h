#pragma once
// The terminal (or console) for one run of the program, taken and given back whatever ends
// the process. One backend per host.
#include "host/terminal/key_watch.h"

namespace host {

// Keeps the terminal's state as found, before anything changes it, and sees that every way
// out of the process puts it back. `inputIsTerminal`: what standard input was found to be (the
// console facts), so that the terminal's choice does not ask again.
void takeTerminal(bool inputIsTerminal);
// Once the screen is open: what puts the terminal back even when the process is killed
// outright, which no handler of its own can catch (on Linux a small watcher process).
void guardAgainstKill();
// The watch over the keyboard the run's keys come from.
KeyWatch& keyboardWatch();
// Puts the terminal back as found. Idempotent; safe from any way out of the process.
void giveTerminalBack() noexcept;

}  // namespace host
