#pragma once
// A host path with every link followed, as realpath(3) gives it, in a few calls whatever its
// depth: the file is opened (O_PATH) and the kernel says where that descriptor is.
#include <optional>
#include <string>

namespace host {

// The absolute path, free of links, of what `path` names; none when it names nothing.
// `directory` asks for a directory.
std::optional<std::string> resolvedPath(const std::string& path, bool directory = false);

}  // namespace host
