#include "host/dos/host_directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
