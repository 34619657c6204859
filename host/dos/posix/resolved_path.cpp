#include "host/dos/posix/resolved_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace host {
namespace {

// realpath(3), which asks for each component on the way.
std::optional<std::string> walkedPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) {
    return std::nullopt;
  }
  return std::string(resolved.get());
}

}  // namespace

std::optional<std::string> resolvedPath(const std::string& path, bool directory) {
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
  if (fd < 0) {
    return std::nullopt;
  }
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string text(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
  ::close(fd);
  // Without /proc, or a place the kernel cannot name as a path (removed, out of this root):
  // the walk answers, as it always could.
  constexpr std::string_view kRemoved = " (deleted)";
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size() || text.front() != '/') {
    return walkedPath(path);
  }
  text.resize(static_cast<std::size_t>(length));
  if (text.ends_with(kRemoved)) {
    return walkedPath(path);
  }
  return text;
}

}  // namespace host
