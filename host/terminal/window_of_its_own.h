#pragma once
// A program started by a double-click gets a console window of its own, which closes the moment
// the program ends: whatever it said last is gone before it can be read. Started from a console,
// a script or a scheduler, nothing of the kind happens, and nothing may wait.
namespace host {

// Whether the program's window closes with it: on Windows, the program is its console's only
// process and was started by the desktop shell. Never on Linux. Asked once, before anything else
// joins the console.
bool windowClosesWithProgram();

// Says so on the console and waits for a key, so that the last words can be read.
void holdWindowUntilKey();

// The rule behind the first, apart from the calls that learn its facts: `consoleProcesses` is how
// many processes share the console, `parentImage` the file name of the parent's program.
bool isDesktopStart(unsigned consoleProcesses, const char* parentImage);

}  // namespace host
