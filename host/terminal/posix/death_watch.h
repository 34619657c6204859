#pragma once
// A small process that outlives the program when it is killed outright (SIGKILL from a
// supervisor's timeout or the OOM killer), which no handler of its own can catch: it puts the
// terminal back (mode, foreground group, scroll region, cursor) and ends the command the run
// was waiting for, so that neither a broken terminal nor a command of the run is left behind.
//
// The watcher holds the read end of a pipe whose write end only the program has (close-on-
// exec, so commands never get it). restoreTerminal() sends one byte down it at every end it
// sees; the watcher then simply leaves. The end of the pipe with no byte means the program
// died without putting anything back. The watcher leads a process group of its own, so the
// keys the run watches (signals to the terminal's foreground group) and a signal sent to the
// program's group never reach it, and it ignores every signal that could end it early.
//
// The command that runs is known to the watcher through one word of memory shared with it.
#include <sys/types.h>

namespace host {

// Asks for the watcher, once, after the terminal's state is saved and its restore bytes are
// registered (terminal_restore.h). With a terminal to put back it starts at once: a fork of a
// small process, nothing a user can notice. Without one (cron, a pipe) it has only commands to
// end, so it starts just before the first command: a run whose commands are all carried out
// inside the program starts none.
void guardWithDeathWatch() noexcept;

// Before a command is started: starts the watcher when it was asked for and is not running.
void startDeathWatchForCommand() noexcept;

// The command now running, or none; the watcher ends it should the program die meanwhile.
void noteCommandStarted(pid_t command) noexcept;
void noteCommandEnded() noexcept;

}  // namespace host
