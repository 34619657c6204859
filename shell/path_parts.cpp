/*
 * Splits and joins paths as plain text, and asks DOS only for full names and current directories.
 * directoryPart and namePart cut at the same place, so the two together give back the whole path.
 */
#include "shell/path_parts.h"

#include "host/dos/dos_path.h"

namespace shell {
namespace {

bool hasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

}  // namespace

std::string_view directoryPart(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && !host::isPathSeparator(path[end - 1])) {
    --end;
  }
  // "C:c.txt" has no separator, yet its "C:" belongs to the directory; "C:\c.txt" stops at 3 and
  // never gets here.
  if (end == 0 && hasDrive(path)) {
    return path.substr(0, 2);
  }
  return path.substr(0, end);
}

std::string_view namePart(std::string_view path) { return path.substr(directoryPart(path).size()); }

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // "C:" and "a" give "C:a", still relative to that drive's current directory; a backslash would
  // make it the root. An empty directory leaves the name alone.
  if (!path.empty() && !namesDirectoryOnly(path)) {
    path += '\\';
  }
  path += name;
  return path;
}

bool namesDirectoryOnly(std::string_view path) {
  if (path.empty()) {
    return false;
  }
  return host::isPathSeparator(path.back()) || (path.size() == 2 && hasDrive(path));
}

std::optional<std::string> qualify(host::Dos& dos, std::string_view path) {
  const auto parsed = host::parseDosPath(path, dos);
  if (!parsed.ok()) {
    return std::nullopt;
  }
  return host::fullName(parsed.value);
}

std::optional<std::string> currentPath(host::Dos& dos, std::uint8_t drive) {
  // currentDirectory counts drives from 1, so C:, 2 here, is asked for as 3.
  const auto directory = dos.currentDirectory(static_cast<std::uint8_t>(drive + 1));
  if (!directory.ok()) {
    return std::nullopt;
  }
  std::string path{host::DriveTable::letter(drive), ':', '\\'};
  path += directory.value;
  return path;
}

}  // namespace shell
