#include "host/dos/posix/resolved_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "host/dos/posix/beneath_paths.h"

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

// A failure that an open of the same path would meet alike: nothing there to name.
bool nothingThere(int error) { return error == ENOENT || error == ENOTDIR || error == EACCES; }

// Where a link's relative `target` in `directory` leads, if a single name below a directory
// known free of links: that name, unless it is a link itself (then none: resolvedPath answers).
std::optional<std::optional<std::string>> leadsTo(const std::string& directory,
                                                  const std::string& target) {
  const std::filesystem::path joined =
      (std::filesystem::path(directory) / target).lexically_normal();
  if (!joined.has_filename()) {
    return std::nullopt;  // "dir/": the kernel's name has no separator at its end
  }
  std::string base = directory;
  while (!path_text::isWithin(joined.string(), base)) {
    base = path_text::parentOf(base);
  }
  const std::string rest = path_text::relativeTo(joined.string(), base);
  if (rest.empty()) {
    return std::nullopt;
  }
  if (rest.find('/') != std::string::npos) {
    const std::optional<bool> plain = leadsWithoutLinks(joined.string(), false);
    if (!plain) {
      return std::nullopt;
    }
    return *plain ? std::optional<std::string>(joined.string()) : std::optional<std::string>();
  }
  struct stat status {};
  if (::fstatat(AT_FDCWD, joined.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (nothingThere(errno)) {
      return std::optional<std::string>();
    }
    return std::nullopt;
  }
  if (S_ISLNK(status.st_mode)) {
    return std::nullopt;
  }
  return joined.string();
}

}  // namespace

std::optional<bool> leadsWithoutLinks(const std::string& path, bool directory) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC | (directory ? O_DIRECTORY : 0);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = -1;
  do {
    fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    ::close(static_cast<int>(fd));
    return true;
  }
  return nothingThere(errno) ? std::optional<bool>(false) : std::nullopt;
}

std::optional<std::string> resolvedEntry(const std::string& canonicalDirectory,
                                         const std::string& name) {
  const std::string path = path_text::joined(canonicalDirectory, name);
  if (!canonicalDirectory.starts_with('/')) {
    return resolvedPath(path);
  }
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length < 0) {
    if (errno == EINVAL) {
      return path;  // no link: its own name, in a directory free of links
    }
    return nothingThere(errno) ? std::nullopt : resolvedPath(path);
  }
  if (length == 0 || static_cast<std::size_t>(length) >= target.size() || target.front() == '/') {
    return resolvedPath(path);
  }
  target.resize(static_cast<std::size_t>(length));
  if (auto led = leadsTo(canonicalDirectory, target)) {
    return std::move(*led);
  }
  return resolvedPath(path);
}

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
