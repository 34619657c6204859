#pragma once
// Whatever ends the run, the terminal is left as the program found it: its mode as first
// found, the whole screen scrolling again and the cursor visible. One function does it, so
// that the normal end, atexit and the termination path cannot drift apart.
#include <sys/types.h>

#include <string>

namespace host {

// Keeps the state of the terminal on `fd` as the program first found it; only the first
// call with a terminal counts. Call it before anything changes the terminal.
void saveTerminalState(int fd) noexcept;

// The bytes that put the screen back, from the terminal screen (registered once when the
// screen is opened). They go to the terminal the screen draws on: standard output when that
// is a terminal, the controlling terminal otherwise. Copied into a buffer of fixed size, so
// that putting them back needs no allocation; a sequence that does not fit is not kept, since
// half a sequence would leave the terminal worse off than none.
void setScreenRestoreSequence(std::string bytes);

// Gives the process a group of its own as the terminal's foreground group when it shares one
// with whoever started it (a script, say): the terminal sends the keys the run watches to the
// whole foreground group, and they must never stop or end the script that waits for the run.
// restoreTerminal() hands the foreground back.
void takeForeground(int fd) noexcept;

// Whether takeForeground() gave the process that group of its own. No shell's job control
// knows the group, so nothing would ever continue it once stopped.
bool tookForeground() noexcept;

// Puts back the first terminal mode and writes the screen's restore bytes. Idempotent (only
// the first call acts, so the bytes are never written twice) and async-signal-safe (it may
// be called from a signal handler). Never waits long: a terminal whose output is held back
// loses the bytes after about a second rather than keeping a dying process alive. Once done,
// it sends one byte to the notice descriptor, if one is set.
void restoreTerminal() noexcept;

// Where restoreTerminal() says that the terminal is back: a watcher that puts it back when
// the process is killed outright need do nothing then.
void setRestoreNotice(int fd) noexcept;

// The descriptors that putting the terminal back writes to (its mode, its screen); -1 for
// none.
struct RestoreDescriptors {
  int mode = -1;
  int screen = -1;
};
RestoreDescriptors restoreDescriptors() noexcept;

// For a watcher process that outlives a program killed outright, with the program's saved
// state as the watcher inherited it. The restore bytes are always written (their cursor is
// saved and restored around them). The mode and the foreground are put back only while the
// terminal's foreground is still the dead program's group: a shell that took its terminal
// back has put back a mode of its own. A caller that took its read in the dead group's stead
// was stopped for it, so it is continued.
void restoreTerminalAfterDeath(pid_t deadGroup) noexcept;

}  // namespace host
