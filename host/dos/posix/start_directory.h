#pragma once
// The program works in the directory it was started in, or not at all: a start directory with a
// twin whose name differs only in case (Pkt beside PKT) has one DOS name for both, and the
// lookups would find the other.
#include <optional>
#include <string>

#include "host/dos/posix/dos_posix.h"

namespace host {

// Nothing when the start drive's current directory, as the lookups find it, is the process's
// working directory; otherwise the line for standard error that says why the program cannot
// start there.
std::optional<std::string> startDirectoryMismatch(DosPosix& dos);

}  // namespace host
