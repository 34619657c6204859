#pragma once
// Where the running program's own file lies on the host.
#include <filesystem>
#include <optional>

namespace host {

std::optional<std::filesystem::path> executablePath();

}  // namespace host
