#pragma once
// Before the first step: a brixsel.cfg that Windows tools saved as UTF-16 or with a UTF-8
// byte-order mark would only end the run in a bare "error 64"; the sysop is told instead.
#include <optional>
#include <string>

#include "host/dos/host_dos.h"

namespace app {

// The line to print (after "brixsel: ") when the configuration in the current directory is in such
// a form; none when it is plain text, or missing (the run reports that itself). A file of plain
// text stays open, back at its start, for the run's own open of it.
std::optional<std::string> configurationEncodingProblem(host::HostDos& dos);

}  // namespace app
