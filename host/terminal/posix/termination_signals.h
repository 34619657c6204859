#pragma once
// How the process ends when something outside the run ends it, always with the terminal put
// back (terminal_restore.h).
//
// SIGTERM and SIGHUP are only recorded by their handler (which also interrupts a key wait in
// progress): the run acts on them at its next step check and in every blocking wait, where it
// puts the terminal back and ends by the same signal. Their handlers are installed without
// SA_RESTART on purpose: a call blocked in the kernel (a write to a full pipe, the wait for a
// command) then returns EINTR, and the loop around it calls endIfTerminationRequested(). A
// loop that retries without asking would keep the process alive, so a request that nobody has
// acted on within a short grace time ends the process from a timer's handler instead.
//
// Crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) put the terminal back at once and
// then take their usual course, with any handler found before (a sanitizer's, for instance)
// still reached. SIGPIPE is ignored: standard output into a reader that has gone loses those
// characters and the run goes on.
//
// The crash handlers go in only once there is something of the terminal to put back (its
// mode saved, restore bytes kept, the foreground taken): a run without a terminal, as cron
// starts it, would pay their calls for nothing.
//
// A signal found ignored at start stays ignored: a run started under nohup outlives a hang-up.
#include "host/terminal/termination.h"

namespace host {

// Records a termination by `signal` as the handlers do; async-signal-safe. For a handler of
// its own, such as the one that tells a SIGINT someone sent from the terminal's Ctrl+C.
// installTerminationHandlers() also registers restoreTerminal() with atexit();
// endByTermination() ends the process by the requested signal (SIGTERM when none), so that
// its exit status is 128 + signal.
void requestTermination(int signal) noexcept;
// While deferred, a requested termination only stays recorded: endIfTerminationRequested()
// does nothing, and the grace time is a longer one, for a stretch of work that must not be cut
// in two. SIGINT is recorded as a request too while deferred. Ending the deferral starts the
// usual grace time for a request already made.
void deferTermination(bool on) noexcept;
[[nodiscard]] bool terminationDeferred() noexcept;
// The SIGINT handler now in place stays for the rest of the process and records a
// termination itself while deferred: deferTermination() no longer swaps it.
void keepInterruptHandler() noexcept;

// Installs the crash handlers (once); terminal_restore.cpp calls it as it keeps state to put
// back.
void guardTerminalAgainstCrashes() noexcept;

// The handlers' record as the run sees it.
[[nodiscard]] Termination& signalTermination() noexcept;

}  // namespace host
