#pragma once
// A pipe that signal handlers write a byte into, so that a wait in poll() on the terminal
// also wakes for a request or a termination that arrives just before the wait begins.
namespace host {

// Opens the pipe the first time (both ends non-blocking and closed on exec). False when the
// system refuses; waits then rely on the interruption of poll() alone.
bool openWakePipe() noexcept;
// The end to poll for reading; -1 when there is no pipe.
int wakeReadFd() noexcept;
// Async-signal-safe. A full pipe is already awake, so a failed write is of no account.
void wake() noexcept;
// Empties the pipe before the wakers it holds are looked at.
void drainWake() noexcept;

}  // namespace host
