#include "host/dos/dos_path.h"

#include <optional>
#include <utility>

namespace host {
namespace {

// Splits at '\' and '/' onto the end of `pieces`, keeping empty pieces out.
void splitPath(std::string_view path, std::vector<std::string_view>& pieces) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isPathSeparator(path[i])) {
      if (i > start) {
        pieces.push_back(path.substr(start, i - start));
      }
      start = i + 1;
    }
  }
}

template <typename T>
DosResult<T> failed(DosError error) {
  return {T{}, DosStatus{error}};
}

// Takes a leading drive letter off `path` into `drive`; false when it names no drive.
bool takeDrive(std::string_view& path, std::uint8_t& drive) {
  if (path.size() < 2 || path[1] != ':') {
    return true;
  }
  const char written = path[0];
  const char letter =
      written >= 'a' && written <= 'z' ? static_cast<char>(written - 'a' + 'A') : written;
  if (letter < 'A' || letter > 'Z') {
    return false;
  }
  drive = static_cast<std::uint8_t>(letter - 'A');
  path.remove_prefix(2);
  return true;
}

// Walks the pieces into `result`'s components, "." and ".." resolved; only the last may hold
// wildcards. The error that stops it, or none.
DosError walk(const std::vector<std::string_view>& pieces, bool wildcards, DosPath& result) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    const bool last = i + 1 == pieces.size();
    if (piece == ".") {
      continue;
    }
    if (piece == "..") {
      if (!result.components.empty()) {
        result.components.pop_back();
      }
      continue;
    }
    auto component = dos_names::parseComponent(piece, wildcards && last);
    if (!component) {
      return last ? DosError::fileNotFound : DosError::pathNotFound;
    }
    result.components.push_back(std::move(*component));
  }
  return DosError::none;
}

// `currentDirectoryOf(drive)`: the drive's current directory, nothing when the drive does not
// exist. A template rather than a std::function: every file call of the host comes here.
template <typename CurrentDirectoryOf>
DosResult<DosPath> parse(std::string_view path, std::uint8_t currentDrive,
                         const CurrentDirectoryOf& currentDirectoryOf, bool wildcards) {
  DosPath result;
  result.drive = currentDrive;
  if (!takeDrive(path, result.drive)) {
    return failed<DosPath>(DosError::invalidDrive);
  }
  const std::optional<std::string> current = currentDirectoryOf(result.drive);
  if (!current) {
    return failed<DosPath>(DosError::invalidDrive);
  }

  // Every file call of the host comes here: the pieces and the components are each one
  // allocation, made for a usual depth of directories.
  std::vector<std::string_view> pieces;
  pieces.reserve(8);
  if (path.empty() || !isPathSeparator(path[0])) {
    splitPath(*current, pieces);
  }
  splitPath(path, pieces);
  result.components.reserve(pieces.size());
  if (const DosError error = walk(pieces, wildcards, result); error != DosError::none) {
    return failed<DosPath>(error);
  }
  return {std::move(result), {}};
}

}  // namespace

DosResult<DosPath> parseDosPath(std::string_view path, const DriveTable& drives, bool wildcards) {
  const auto currentDirectoryOf = [&drives](std::uint8_t drive) -> std::optional<std::string> {
    if (!drives.exists(drive)) {
      return std::nullopt;
    }
    return drives.currentDirectory(drive);
  };
  return parse(path, drives.currentDrive(), currentDirectoryOf, wildcards);
}

DosResult<DosPath> parseDosPath(std::string_view path, Dos& dos, bool wildcards) {
  const auto currentDirectoryOf = [&dos](std::uint8_t drive) -> std::optional<std::string> {
    // 47h counts drives from 1 = A:.
    auto current = dos.currentDirectory(static_cast<std::uint8_t>(drive + 1));
    if (!current.ok()) {
      return std::nullopt;
    }
    return std::move(current.value);
  };
  return parse(path, dos.currentDrive(), currentDirectoryOf, wildcards);
}

std::string fullName(const DosPath& path) {
  std::string full{DriveTable::letter(path.drive), ':'};
  for (const auto& component : path.components) {
    full += '\\';
    full += component.upper;
  }
  if (path.components.empty()) {
    full += '\\';
  }
  return full;
}

}  // namespace host
