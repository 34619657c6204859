#include "host/dos/host_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

extern char** environ;

namespace host {

char hostSeparator() { return '/'; }

bool isAbsoluteHostPath(std::string_view path) { return path.starts_with('/'); }

std::optional<std::string> canonicalDirectory(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  struct stat status {};
  if (!resolved || stat(resolved.get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return std::nullopt;
  }
  return std::string(resolved.get());
}

std::optional<std::string> workingDirectory() {
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (!cwd) {
    return std::nullopt;
  }
  return std::string(cwd.get());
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
