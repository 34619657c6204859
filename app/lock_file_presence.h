#pragma once
// Whether a directory has the run lock's file yet: the first run that locks makes it, and a
// check, which changes nothing, only looks.
#include <optional>
#include <string>

namespace app {

// `counterFile` is the host path of the counter; its directory is the one that is locked.
bool lockFileExists(const std::string& counterFile);
// Whether the first run could make it there: the directory must take a new file. The host's
// words for why not, when it cannot; none when it can.
std::optional<std::string> lockFileCannotBeMade(const std::string& counterFile);

}  // namespace app
