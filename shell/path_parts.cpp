#include "shell/path_parts.h"

#include <vector>

#include "host/dos/dos_names.h"

namespace shell {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

char driveLetter(std::uint8_t drive) { return static_cast<char>('A' + drive); }

std::vector<std::string> splitDirectory(std::string_view text) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    std::size_t end = 0;
    while (end < text.size() && !isSeparator(text[end])) {
      ++end;
    }
    if (end > 0) {
      parts.emplace_back(text.substr(0, end));
    }
    text.remove_prefix(end == text.size() ? end : end + 1);
  }
  return parts;
}

}  // namespace

std::string_view directoryPart(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && !isSeparator(path[end - 1])) {
    --end;
  }
  if (end == 0 && hasDrive(path)) {
    return path.substr(0, 2);
  }
  return path.substr(0, end);
}

std::string_view namePart(std::string_view path) { return path.substr(directoryPart(path).size()); }

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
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
  return isSeparator(path.back()) || (path.size() == 2 && hasDrive(path));
}

std::optional<std::string> qualify(host::Dos& dos, std::string_view path) {
  std::uint8_t drive = dos.currentDrive();
  if (hasDrive(path)) {
    drive = static_cast<std::uint8_t>(host::dos_names::toUpper(path.substr(0, 1)).front() - 'A');
    path.remove_prefix(2);
  }
  std::vector<std::string> parts;
  if (path.empty() || !isSeparator(path.front())) {
    const auto current = dos.currentDirectory(static_cast<std::uint8_t>(drive + 1));
    if (!current.ok()) {
      return std::nullopt;
    }
    parts = splitDirectory(current.value);
  }
  for (const std::string& part : splitDirectory(path)) {
    if (part == ".") {
      continue;
    }
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
      continue;
    }
    const auto component = host::dos_names::parseComponent(part);
    if (!component) {
      return std::nullopt;
    }
    parts.push_back(component->upper);
  }
  std::string full{driveLetter(drive), ':'};
  for (const std::string& part : parts) {
    full += '\\';
    full += part;
  }
  if (parts.empty()) {
    full += '\\';
  }
  return full;
}

std::optional<std::string> currentPath(host::Dos& dos, std::uint8_t drive) {
  const auto directory = dos.currentDirectory(static_cast<std::uint8_t>(drive + 1));
  if (!directory.ok()) {
    return std::nullopt;
  }
  std::string path{driveLetter(drive), ':', '\\'};
  path += directory.value;
  return path;
}

}  // namespace shell
