#pragma once
// A host path with every link followed, as realpath(3) gives it, in a few calls whatever its
// depth: the file is opened (O_PATH) and the kernel says where that descriptor is.
#include <optional>
#include <string>

namespace host {

// The absolute path, free of links, of what `path` names; none when it names nothing.
// `directory` asks for a directory.
std::optional<std::string> resolvedPath(const std::string& path, bool directory = false);

// Whether `path`, absolute and lexically normal, leads to what it names (a directory when
// `directory`) with no link on the way, asked in one open; none when the kernel cannot say so
// (no openat2) or there is a link on the way, and resolvedPath must answer.
std::optional<bool> leadsWithoutLinks(const std::string& path, bool directory);

// resolvedPath of `name`, an entry of `canonicalDirectory`, which is canonical already: a link
// there is read once, and where it leads is asked only below the nearest directory on the way
// that is known free of links (`canonicalDirectory` or one above it).
std::optional<std::string> resolvedEntry(const std::string& canonicalDirectory,
                                         const std::string& name);

}  // namespace host
