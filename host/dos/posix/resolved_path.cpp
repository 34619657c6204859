#include "host/dos/posix/resolved_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

// A link's relative `target` in `directory` split where it leaves the directories known free of
// links: a ".." from `directory` or one above it stays among them; a ".." after a name of the
// target does not (that name may be a link), and neither does a target ending in "/" (the
// kernel's name has none at its end). `rest` empty: the full resolution must answer.
struct LinkTarget {
  std::string base;  // free of links
  std::string rest;  // names below it, not yet known to be
};

LinkTarget splitTarget(const std::string& directory, const std::string& target) {
  LinkTarget split{directory, {}};
  if (target.ends_with('/')) {
    return {};
  }
  for (const std::string& name : path_text::componentsOf(target)) {
    if (name == ".") {
      continue;
    }
    if (name == "..") {
      if (!split.rest.empty()) {
        return {};
      }
      split.base = path_text::parentOf(split.base);
      continue;
    }
    split.rest = split.rest.empty() ? name : split.rest + '/' + name;
  }
  return split;
}

// Where a link's relative `target` in `directory` leads, if that is known below a directory
// free of links: a single name unless it is a link itself, several names only if one open
// meets no link on the way; none (the outer optional) when resolvedPath must answer.
std::optional<std::optional<std::string>> leadsTo(const std::string& directory,
                                                  const std::string& target) {
  const LinkTarget split = splitTarget(directory, target);
  if (split.rest.empty()) {
    return std::nullopt;
  }
  const std::string joined = path_text::joined(split.base, split.rest);
  const std::string& rest = split.rest;
  if (rest.find('/') != std::string::npos) {
    const std::optional<bool> plain = leadsWithoutLinks(joined, false);
    if (!plain) {
      return std::nullopt;
    }
    return *plain ? std::optional<std::string>(joined) : std::optional<std::string>();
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
  return joined;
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
