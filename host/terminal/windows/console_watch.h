#pragma once
// A small process that outlives the program when it is ended outright (TerminateProcess, as
// Task Manager and taskkill /F end a program), which no handler of its own sees: it puts the
// console back as the program found it (modes, code pages, cursor, colours).
//
// The watcher is brixsel-watch.exe beside the program, started attached to the same console
// in a process group of its own (Ctrl+C and Ctrl+Break are the run's, not its), inheriting
// only two handles: the program's process, and an event the program sets once it has put the
// console back itself (through the notice it gives console_control.h). The process ending without
// the event set means the program died without putting anything back. The console as found travels
// on its command line.
namespace host {

// Starts the watcher, once, after the console's state is saved (console_control.h). Without a
// console, or without the watcher beside the program, nothing is started.
void startConsoleWatch() noexcept;

// brixsel-watch.exe's whole work: the exit code, 2 for a command line it was not started with.
int serveConsoleWatch(int argc, char** argv);

}  // namespace host
