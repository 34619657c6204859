#pragma once
// Taking DOS paths apart as the file commands need: the directory a name lies in, the name
// itself, and the full name a path stands for at the moment.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/dos/dos.h"

namespace shell {

// "a\b\c.txt" -> "a\b\", "C:c.txt" -> "C:", "c.txt" -> "".
std::string_view directoryPart(std::string_view path);
// "a\b\c.txt" -> "c.txt".
std::string_view namePart(std::string_view path);
// `name` in the directory `directory` (as directoryPart gives it, or a directory path).
std::string joinPath(std::string_view directory, std::string_view name);
// A path ending where a directory is meant: "\", "/" or a drive alone.
bool namesDirectoryOnly(std::string_view path);

// "C:\PKT\FTP.EXT": drive, directories and name resolved against the current drive and
// directories, in upper case. Nothing for a path DOS would not accept.
std::optional<std::string> qualify(host::Dos& dos, std::string_view path);

// "C:\PKT" for a drive (0 = A:); nothing for a drive that does not exist.
std::optional<std::string> currentPath(host::Dos& dos, std::uint8_t drive);

}  // namespace shell
