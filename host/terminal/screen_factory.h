#pragma once
// Chooses the text screen the program draws on.
#include <memory>

#include "host/terminal/video.h"

namespace host {

struct Screen {
  std::unique_ptr<Video> video;
  // Standard output is a terminal that cannot be addressed (TERM dumb, unknown or unset): the
  // screen is in memory, and printed text must reach the terminal as plain lines, as it
  // reaches a redirected standard output.
  bool plainLines = false;
};

// The terminal on standard output when that is one; with standard output redirected, the
// controlling terminal when there is one; otherwise (no usable terminal, as under cron or CI)
// an 80 by 25 screen in memory. What puts a terminal screen back is registered at once, for
// every way out of the process.
Screen openScreen(bool stdoutIsTerminal);

}  // namespace host
