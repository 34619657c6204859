/*
 * Cuts and builds path strings by their slashes alone; "." and ".." pass through as ordinary
 * names.
 */
#include "host/dos/posix/beneath_paths.h"

#include <string_view>

namespace host::path_text {

std::deque<std::string> componentsOf(const std::string& path) {
  std::deque<std::string> components;
  std::size_t start = 0;
  // After a trailing slash start equals size(): one more pass finds an empty piece and ends.
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) {
      components.push_back(path.substr(start, end - start));
    }
    if (slash == std::string::npos) {
      break;
    }
    start = slash + 1;
  }
  return components;
}

std::string joined(const std::string& directory, const std::string& name) {
  // Made at its full size at once: every step of a walk joins a name.
  const std::string_view prefix = directory == "/" ? std::string_view() : directory;
  std::string path;
  path.reserve(prefix.size() + 1 + name.size());
  path += prefix;
  path += '/';
  path += name;
  return path;
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // For "/a" the slash is at 0, and cutting there would leave an empty string.
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string relativeTo(const std::string& path, const std::string& root) {
  // Root /srv skips 5, so /srv/a gives a; "/" is its own separator and skips 1.
  const std::size_t skip = root == "/" ? 1 : root.size() + 1;
  return path.size() > skip ? path.substr(skip) : "";
}

}  // namespace host::path_text
