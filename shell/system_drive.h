#pragma once
// Where the system drive Z: lies when the interpreter is started by a user: beside the
// executable in a build tree (z/), or in the installed data directory (share/brixsel/z/).
#include <string>

namespace shell {

// The directory, or "" when neither exists (the drives then have no Z:).
std::string systemDirectory();

}  // namespace shell
