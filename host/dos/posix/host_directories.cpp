#include "host/dos/host_directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "host/dos/posix/resolved_path.h"

extern char** environ;

namespace host {

char hostSeparator() { return '/'; }

bool isAbsoluteHostPath(std::string_view path) { return path.starts_with('/'); }

std::optional<std::string> canonicalDirectory(const std::string& path) {
  return resolvedPath(path, true);
}

// A name in a directory free of links is free of links itself unless it is one: a directory
// found as a directory (not followed) is its own canonical form, in one question.
std::optional<std::string> canonicalDirectoryIn(const std::string& canonicalParent,
                                                const std::string& name) {
  const std::string path = canonicalParent == "/" ? "/" + name : canonicalParent + "/" + name;
  const bool plainName =
      !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
  if (!isAbsoluteHostPath(canonicalParent) || !plainName) {
    return canonicalDirectory(path);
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
