#pragma once
// Where the read-only system drive Z: lies: beside the executable in a build tree (z/), or in
// the installed data directory (share/brixsel/z/ in the usual layout, as configured), so that
// an installed program finds its interpreter wherever its prefix is.
#include <string>
#include <vector>

namespace host {

// The places looked at, in order; empty when the executable cannot be found.
std::vector<std::string> systemDriveCandidates();

// The first candidate that is a directory, in canonical form, or "" when none is (the drives
// then have no Z:).
std::string systemDriveDirectory();

}  // namespace host
