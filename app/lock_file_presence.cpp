#include "app/lock_file_presence.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/dos/run_lock_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace app {

bool lockFileExists(const std::string& counterFile) {
  const std::filesystem::path counter(std::u8string(counterFile.begin(), counterFile.end()));
  std::error_code error;
  // A directory that cannot be looked into has its say when the lock is tried.
  return std::filesystem::exists(counter.parent_path() / host::runLockFileName, error) || error;
}

std::optional<std::string> lockFileCannotBeMade(const std::string& counterFile) {
#ifdef _WIN32
  // A folder's read-only attribute does not stop a new file; its access list is the share's.
  static_cast<void>(counterFile);
  return std::nullopt;
#else
  const std::filesystem::path counter(counterFile);
  // As the lock opens it, and then as a new file in it would be made.
  const int directory = ::open(counter.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    return std::string(std::strerror(errno));
  }
  ::close(directory);
  if (::access(counter.parent_path().c_str(), W_OK | X_OK) == 0) {
    return std::nullopt;
  }
  return std::string(std::strerror(errno));
#endif
}

}  // namespace app
