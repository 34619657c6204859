#pragma once
// Chooses the text screen the program draws on.
#include <memory>

#include "host/terminal/video.h"

namespace host {

// The terminal on standard output when that is one; with standard output redirected, the
// controlling terminal when there is one; otherwise (no usable terminal, as under cron or CI)
// an 80 by 25 screen in memory. What puts a terminal screen back is registered at once, for
// every way out of the process.
std::unique_ptr<Video> openScreen(bool stdoutIsTerminal);

}  // namespace host
