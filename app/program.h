#pragma once
// The program's start-up and its one run, over a given DOS and screen.
#include <optional>

#include "host/dos/dos.h"
#include "host/printer/printer.h"
#include "host/terminal/key_watch.h"
#include "host/terminal/termination.h"
#include "host/terminal/video.h"
#include "rt/startup.h"

namespace app {

// What the run watches and echoes to; a run in memory passes none of them.
struct Devices {
  host::KeyWatch* keyWatch = nullptr;
  host::Termination* termination = nullptr;
  host::Printer* printer = nullptr;
  // Standard output is a terminal that cannot be addressed: printed text goes to it as to a
  // redirected output, while the keys are still watched and the wait after a fatal end stays.
  bool plainLines = false;
  // What standard input and output are, when the caller has asked already: each question
  // is asked once per run.
  std::optional<rt::ConsoleFacts> consoleFacts;
};

// Runs the program to its end and returns the exit code.
int runProgram(host::Dos& dos, host::Video& video, const Devices& devices = {});

}  // namespace app
