#pragma once
// A process started with standard input, output or error closed (by a daemon, a careless
// script) would get a file of its own on that number with its next open: text meant for the
// screen would then land in that file. The numbers are taken by the null device first.

namespace host {

// Opens the null device on each of descriptors 0, 1 and 2 that is not open. Call it first
// thing in main, before anything opens a descriptor.
void openClosedStandardHandles() noexcept;

// Output into a pipe whose reader has gone is lost, not the end of the process (Linux would
// end it by SIGPIPE; on Windows the write only fails).
void loseOutputToClosedPipes() noexcept;

}  // namespace host
