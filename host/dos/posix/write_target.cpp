/*
 * Follows symbolic links one at a time, so that the place a write would reach is known without
 * opening anything. Each round resolves the directory part with realpath, looks at the last
 * component with lstat, and either returns it or splits the link's text into the directory and
 * name of the next round. The full path that results can be compared by liesWithin with resolved
 * roots.
 */
#include "host/dos/posix/write_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace host {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

std::optional<std::string> linkText(const std::string& path, int& error) {
  std::string text(PATH_MAX, '\0');
  const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
  if (length < 0) {
    error = errno;
    return std::nullopt;
  }
  if (length == 0) {
    error = ENOENT;
    return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// The path must hold a slash. Trailing slashes go first, so "/a/b//" gives "/a" and "b", while
// "/b" gives "/" and "b".
void splitLast(std::string path, std::string& directory, std::string& name) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  const std::size_t slash = path.find_last_of('/');
  directory = slash == 0 ? "/" : path.substr(0, slash);
  name = path.substr(slash + 1);
}

}  // namespace

std::optional<std::string> resolvedDirectory(const std::string& directory, int& error) {
  const std::unique_ptr<char, FreeDeleter> real(::realpath(directory.c_str(), nullptr));
  if (!real) {
    error = errno;
    return std::nullopt;
  }
  return std::string(real.get());
}

std::optional<WriteTarget> followToWriteTarget(const std::string& directory,
                                               const std::string& name, int& error) {
  std::string where = directory;
  std::string entry = name;
  // The first round looks at the name itself, so 40 links may be followed and a 41st gives ELOOP.
  for (int links = 0; links <= kMostLinks; ++links) {
    auto real = resolvedDirectory(where, error);
    if (!real) {
      return std::nullopt;
    }
    WriteTarget target{std::move(*real), entry, false};
    if (target.name == "." || target.name == ".." || target.name.empty()) {
      // The link names a directory itself: that is what a write would meet.
      auto itself = resolvedDirectory(target.full(), error);
      if (!itself) {
        return std::nullopt;
      }
      splitLast(*itself, target.directory, target.name);
      target.exists = true;
      return target;
    }
    struct stat status {};
    if (::lstat(target.full().c_str(), &status) != 0) {
      // A missing entry is an answer, with exists left false: a write would create it here.
      if (errno != ENOENT) {
        error = errno;
        return std::nullopt;
      }
      return target;
    }
    if (!S_ISLNK(status.st_mode)) {
      target.exists = true;
      return target;
    }
    auto text = linkText(target.full(), error);
    if (!text) {
      return std::nullopt;
    }
    // Relative text counts from the directory holding the link: "../x" found in "/a/b" becomes
    // "/a/b/../x".
    if (text->front() != '/') {
      *text = target.directory + '/' + *text;
    }
    splitLast(*text, where, entry);
  }
  error = ELOOP;
  return std::nullopt;
}

bool liesWithin(const std::string& path, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    // The slash after the root matters: "/srv/pkt2" starts with "/srv/pkt" but is not inside it.
    if (root == "/" || path == root ||
        (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/')) {
      return true;
    }
  }
  return false;
}

}  // namespace host
