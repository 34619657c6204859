#pragma once
// Where the running program's own file lies on the host.
#include <filesystem>
#include <optional>

namespace host {

// On Linux the kernel's own name of the file: absolute and free of links, its directory a
// canonical one (what the system drive beside it builds on).
std::optional<std::filesystem::path> executablePath();

}  // namespace host
