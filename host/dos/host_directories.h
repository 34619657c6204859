#pragma once
// What the drive table needs of the host's own paths. Host paths are kept as the host's
// bytes: as they are on Linux, UTF-8 on Windows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The separator of host path components.
char hostSeparator();
// Whether `path` is absolute ("/srv/bbs"; "C:\bbs" or "\\server\share\bbs").
bool isAbsoluteHostPath(std::string_view path);
// The canonical form of an existing directory (links resolved, one spelling); none when it
// is no directory or cannot be resolved.
std::optional<std::string> canonicalDirectory(const std::string& path);
// canonicalDirectory of `relative` (names separated by the host's separator) below
// `canonicalParent`, a directory in canonical form already (as the kernel names the program's
// own directory and those above it).
std::optional<std::string> canonicalDirectoryIn(const std::string& canonicalParent,
                                                const std::string& relative);
// The working directory of the process; none when it cannot be determined.
std::optional<std::string> workingDirectory();
// The canonical form of `workingDirectory`, the name workingDirectory() gave, as
// canonicalDirectory would give it; none when it cannot be resolved.
std::optional<std::string> canonicalWorkingDirectory(const std::string& workingDirectory);
// The process's environment, "NAME=value" entries in order.
std::vector<std::string> processEnvironment();
// Whether the host's environment names ignore case (COMSPEC and ComSpec one variable).
bool environmentNamesIgnoreCase();
// A host name component in the DOS code page, as DOS would see it; none when it has no form
// there.
std::optional<std::string> dosFormOfHostName(std::string_view hostName);

}  // namespace host
