#include "host/dos/host_directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "host/dos/posix/resolved_path.h"

extern char** environ;

namespace host {

char hostSeparator() { return '/'; }

bool isAbsoluteHostPath(std::string_view path) { return path.starts_with('/'); }

std::optional<std::string> canonicalDirectory(const std::string& path) {
  return resolvedPath(path, true);
}

namespace {

// Names below a directory, each an entry of the one before ("share/brixsel/z").
bool plainNames(const std::string& relative) {
  std::size_t begin = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', begin);
    const std::string_view name = std::string_view(relative).substr(
        begin, slash == std::string::npos ? slash : slash - begin);
    if (name.empty() || name == "." || name == "..") {
      return false;
    }
    if (slash == std::string::npos) {
      return true;
    }
    begin = slash + 1;
  }
}

}  // namespace

// Names in a directory free of links are free of links themselves unless one is a link: a
// single name found as a directory (not followed) is its own canonical form, and so are
// several that one open walks with no link allowed.
std::optional<std::string> canonicalDirectoryIn(const std::string& canonicalParent,
                                                const std::string& relative) {
  const std::string path =
      canonicalParent == "/" ? "/" + relative : canonicalParent + "/" + relative;
  if (!isAbsoluteHostPath(canonicalParent) || !plainNames(relative)) {
    return canonicalDirectory(path);
  }
  if (relative.find('/') != std::string::npos) {
    const std::optional<bool> plain = leadsWithoutLinks(path, true);
    if (plain && !*plain) {
      return std::nullopt;
    }
    return plain ? std::optional<std::string>(path) : canonicalDirectory(path);
  }
  struct stat status {};
  if (::fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    // Not there, or not to be reached: opening it would fail alike.
    const bool missing = errno == ENOENT || errno == ENOTDIR || errno == EACCES;
    return missing ? std::nullopt : canonicalDirectory(path);
  }
  if (S_ISLNK(status.st_mode)) {
    return canonicalDirectory(path);
  }
  if (!S_ISDIR(status.st_mode)) {
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> workingDirectory() {
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (!cwd) {
    return std::nullopt;
  }
  return std::string(cwd.get());
}

// The kernel names the working directory from the directory itself: absolute, free of links
// and of "." and "..", which is what canonicalDirectory would make of it again. All that is
// left to ask is whether the name leads there (every directory above it searchable).
std::optional<std::string> canonicalWorkingDirectory(const std::string& workingDirectory) {
  if (::faccessat(AT_FDCWD, workingDirectory.c_str(), F_OK, 0) != 0) {
    return std::nullopt;
  }
  return workingDirectory;
}

// Linux environment names are bytes: FOO and foo are two variables.
bool environmentNamesIgnoreCase() { return false; }

std::vector<std::string> processEnvironment() {
  std::vector<std::string> environment;
  // environ itself may be null, after clearenv for one, which gives an empty list.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  return environment;
}

// Linux names are bytes, and DOS sees the same bytes.
std::optional<std::string> dosFormOfHostName(std::string_view hostName) {
  return std::string(hostName);
}

}  // namespace host
