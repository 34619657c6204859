#include "host/dos/dos_path.h"

namespace host {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Splits at '\' and '/', keeping empty pieces out.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      if (i > start) {
        pieces.push_back(path.substr(start, i - start));
      }
      start = i + 1;
    }
  }
  return pieces;
}

template <typename T>
DosResult<T> failed(DosError error) {
  return {T{}, DosStatus{error}};
}

}  // namespace

DosResult<DosPath> parseDosPath(std::string_view path, const DriveTable& drives, bool wildcards) {
  DosPath result;
  result.drive = drives.currentDrive();
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = dos_names::toUpper(path.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Z') {
      return failed<DosPath>(DosError::invalidDrive);
    }
    result.drive = static_cast<std::uint8_t>(letter - 'A');
    path.remove_prefix(2);
  }
  if (!drives.exists(result.drive)) {
    return failed<DosPath>(DosError::invalidDrive);
  }

  std::vector<std::string_view> pieces;
  const std::string& current = drives.currentDirectory(result.drive);
  if (path.empty() || !isSeparator(path[0])) {
    pieces = splitPath(current);
  }
  const auto own = splitPath(path);
  pieces.insert(pieces.end(), own.begin(), own.end());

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
      return failed<DosPath>(last ? DosError::fileNotFound : DosError::pathNotFound);
    }
    result.components.push_back(std::move(*component));
  }
  return {std::move(result), {}};
}

}  // namespace host
