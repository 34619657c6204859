#pragma once
// The program's start-up and its one run, over a given DOS and screen.
#include <functional>

#include "host/dos.h"
#include "host/video.h"

namespace app {

// What a terminal adds to the run; all empty without one.
struct ProgramHooks {
  std::function<void()> stepCheck;
  std::function<void()> acquireKeyboard;
  std::function<void()> releaseKeyboard;
  std::function<void()> restoreTerminal;
};

// Runs the program to its end and returns the exit code.
int runProgram(host::Dos& dos, host::Video& video, const ProgramHooks& hooks = {});

}  // namespace app
