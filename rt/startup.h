#pragma once
// Start-up before the run's first step: the DOS version, the console facts, and DOS's own
// Ctrl-Break checking switched off for the run.
#include "host/dos/dos.h"
#include "rt/error_trap.h"

namespace rt {

struct ConsoleFacts {
  bool stdinIsConsole = false;
  bool stdoutIsConsole = false;
};

// A handle is the console when DOS calls it a device that is console input or output.
ConsoleFacts measureConsoleFacts(host::Dos& dos);

// Ends the run (RunEnded) when DOS is too old; returns the Ctrl-Break setting found, after
// switching checking off.
bool startUp(host::Dos& dos, ErrorTrap& trap);

}  // namespace rt
