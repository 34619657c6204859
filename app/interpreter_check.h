#pragma once
// Before the first step: with no COMSPEC of the user's, the interpreter is the system drive's
// Z:\COMMAND.COM, and a program copied away from its installation (or a broken install) has
// none. That is a start-up failure to say plainly, not an "Illegal function call" mid-run.
#include <optional>
#include <string>
#include <vector>

#include "host/dos/dos.h"

namespace app {

// The one line for standard error when the interpreter is missing; none when it is there or
// COMSPEC names one of the user's choice. `lookedIn` gives the places Z: was looked for,
// asked only for the line.
std::optional<std::string> missingInterpreter(host::Dos& dos, bool comspecSet,
                                              std::vector<std::string> (*lookedIn)());

}  // namespace app
