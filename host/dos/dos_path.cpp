#include "host/dos/dos_path.h"

#include <optional>
#include <utility>

namespace host {
namespace {

// The last piece of `path` between separators; empty when it has none.
std::string_view lastPiece(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && isPathSeparator(path[end - 1])) {
    --end;
  }
  std::size_t start = end;
  while (start > 0 && !isPathSeparator(path[start - 1])) {
    --start;
  }
  return path.substr(start, end - start);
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
  const char letter = dos_names::toUpper(path[0]);
  if (letter < 'A' || letter > 'Z') {
    return false;
  }
  drive = static_cast<std::uint8_t>(letter - 'A');
  path.remove_prefix(2);
  return true;
}

// Walks one piece into `result`'s components, "." and ".." resolved; only the last may hold
// wildcards. The error that stops the walk, or none.
DosError walkPiece(std::string_view piece, bool last, bool wildcards, DosPath& result) {
  if (piece == ".") {
    return DosError::none;
  }
  if (piece == "..") {
    if (!result.components.empty()) {
      result.components.pop_back();
    }
    return DosError::none;
  }
  auto component = dos_names::parseComponent(piece, wildcards && last);
  if (!component) {
    return last ? DosError::fileNotFound : DosError::pathNotFound;
  }
  result.components.push_back(std::move(*component));
  return DosError::none;
}

// Walks the pieces of `path`, split at '\' and '/' with empty pieces left out, where they
// lie; `last` is the piece that ends the whole path.
DosError walk(std::string_view path, std::string_view last, bool wildcards, DosPath& result) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !isPathSeparator(path[i])) {
      continue;
    }
    if (i > start) {
      const std::string_view piece = path.substr(start, i - start);
      const DosError error = walkPiece(piece, piece.data() == last.data(), wildcards, result);
      if (error != DosError::none) {
        return error;
      }
    }
    start = i + 1;
  }
  return DosError::none;
}

// `currentDirectoryOf(drive)`: the drive's current directory (an optional or a pointer),
// nothing when the drive does not exist. A template rather than a std::function: every file
// call of the host comes here.
template <typename CurrentDirectoryOf>
DosError parseInto(std::string_view path, std::uint8_t currentDrive,
                   const CurrentDirectoryOf& currentDirectoryOf, bool wildcards, DosPath& result) {
  result.drive = currentDrive;
  result.components.clear();
  if (!takeDrive(path, result.drive)) {
    return DosError::invalidDrive;
  }
  const auto current = currentDirectoryOf(result.drive);
  if (!current) {
    return DosError::invalidDrive;
  }

  // Every file call of the host comes here: the pieces are walked where they lie, and the
  // components are one allocation, made for a usual depth of directories (or none, in room
  // used before).
  result.components.reserve(8);
  const bool relative = path.empty() || !isPathSeparator(path[0]);
  std::string_view last = lastPiece(path);
  if (last.empty() && relative) {
    last = lastPiece(*current);
  }
  if (relative) {
    if (const DosError error = walk(*current, last, wildcards, result); error != DosError::none) {
      return error;
    }
  }
  return walk(path, last, wildcards, result);
}

template <typename CurrentDirectoryOf>
DosResult<DosPath> parse(std::string_view path, std::uint8_t currentDrive,
                         const CurrentDirectoryOf& currentDirectoryOf, bool wildcards) {
  DosPath result;
  const DosError error = parseInto(path, currentDrive, currentDirectoryOf, wildcards, result);
  if (error != DosError::none) {
    return failed<DosPath>(error);
  }
  return {std::move(result), {}};
}

// The drive table's own current directory, not a copy.
auto currentDirectoryIn(const DriveTable& drives) {
  return [&drives](std::uint8_t drive) -> const std::string* {
    return drives.exists(drive) ? &drives.currentDirectory(drive) : nullptr;
  };
}

}  // namespace

DosResult<DosPath> parseDosPath(std::string_view path, const DriveTable& drives, bool wildcards) {
  return parse(path, drives.currentDrive(), currentDirectoryIn(drives), wildcards);
}

DosError parseDosPathInto(std::string_view path, const DriveTable& drives, bool wildcards,
                          DosPath& into) {
  return parseInto(path, drives.currentDrive(), currentDirectoryIn(drives), wildcards, into);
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
  // Without components the loop adds no separator, and "C:" alone would mean the current directory
  // rather than the root.
  if (path.components.empty()) {
    full += '\\';
  }
  return full;
}

}  // namespace host
