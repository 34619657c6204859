#pragma once
// The process's controlling terminal, /dev/tty, opened for whoever needs its own descriptor of
// it. A process without one (a cron job, a CI runner) stays without one: that answer is kept,
// so that the keyboard and the screen do not each ask again.
namespace host {

// A new descriptor (read and write, close-on-exec, never made the controlling terminal), or
// -1 with errno set.
int openControllingTerminal();

}  // namespace host
