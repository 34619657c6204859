#include "host/dos/posix/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace host {
namespace {

int syncFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

int syncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A directory that may be searched but not read cannot be opened to be flushed; its entry
    // changes are then left to the file system's own commit.
    return errno == EACCES ? 0 : errno;
  }
  int error = syncFile(fd);
  // Some file systems cannot flush a directory on its own; their files' flush covers it.
  if (error == EINVAL || error == EROFS) {
    error = 0;
  }
  ::close(fd);
  return error;
}

std::optional<Replacement> beginReplacement(int original, const std::string& directory,
                                            const std::string& path) {
  struct stat status {};
  if (::fstat(original, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  const std::size_t slash = path.find_last_of('/');
  std::string pattern = directory + "/." + path.substr(slash + 1) + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  Replacement replacement{fd, pattern};
  struct stat made {};
  const bool ownerKept =
      ::fstat(fd, &made) == 0 && ((made.st_uid == status.st_uid && made.st_gid == status.st_gid) ||
                                  ::fchown(fd, status.st_uid, status.st_gid) == 0);
  if (!ownerKept || ::fchmod(fd, status.st_mode & 07777) != 0) {
    abandonReplacement(replacement);
    return std::nullopt;
  }
  return replacement;
}

int commitReplacement(Replacement& replacement, const std::string& directory,
                      const std::string& path) {
  int error = syncFile(replacement.fd);
  // A close that fails may have lost what the flush did not reach (NFS writes back at close):
  // only a file closed cleanly takes the name.
  if (error == 0) {
    const int fd = std::exchange(replacement.fd, -1);
    if (::close(fd) != 0 && errno != EINTR) {
      error = errno;
    }
  }
  if (error == 0 && ::rename(replacement.tempPath.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    abandonReplacement(replacement);
    return error;
  }
  replacement.tempPath.clear();
  return syncDirectory(directory);
}

void abandonReplacement(Replacement& replacement) {
  if (replacement.fd >= 0) {
    ::close(replacement.fd);
    replacement.fd = -1;
  }
  if (!replacement.tempPath.empty()) {
    ::unlink(replacement.tempPath.c_str());
    replacement.tempPath.clear();
  }
}

}  // namespace host
