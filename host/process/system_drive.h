#pragma once
// Where the read-only system drive Z: lies: beside the executable in a build tree (z/), or in
// the installed data directory (share/brixsel/z/), so that an installed program finds its
// interpreter wherever its prefix is.
#include <string>

namespace host {

// The directory, or "" when neither exists (the drives then have no Z:).
std::string systemDriveDirectory();

}  // namespace host
