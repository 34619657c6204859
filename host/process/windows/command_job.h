#pragma once
// A command the run waits for goes with the program however the program ends: a job object
// that Windows closes with the program's last handle to it, and with it ends the command still
// in it. TerminateProcess on the program (Task Manager, taskkill /F) thus leaves no command of
// the run behind, as the watcher sees to on Linux. Only the command itself is in the job: what
// it starts breaks away silently, as on Linux only the command the run waits for is ended.
#include <windows.h>

namespace host {

// Puts `process`, started suspended, in the job; where Windows refuses (a job of the caller's
// that allows no other), the command simply runs untied.
void tieToProgram(HANDLE process) noexcept;

}  // namespace host
