#include "host/dos/posix/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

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

// The names a replacement of the file whose name begins `base` ("dir/.ftp.ext.") is made
// under, tried in turn: few and known, so that the next run finds what a killed one left by
// asking for each name, without reading a directory of a million packets.
std::vector<std::string> leftoverNames(const std::string& base) {
  constexpr int kNames = 16;
  std::vector<std::string> names;
  names.reserve(kNames);
  for (int i = 0; i < kNames; ++i) {
    names.push_back(base + "brix" + static_cast<char>('a' + i / 10) +
                    static_cast<char>('0' + i % 10));
  }
  return names;
}

}  // namespace

void removeLeftoverReplacements(const std::string& directory, const std::string& name) {
  for (const std::string& leftover : leftoverNames(directory + "/." + name + '.')) {
    struct stat status {};
    // Only a file of ours: a link or a directory of that name is someone else's.
    if (::lstat(leftover.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      ::unlink(leftover.c_str());
    }
  }
}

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
  const std::string base = directory + "/." + path.substr(path.find_last_of('/') + 1) + '.';
  std::string made = base;
  int fd = -1;
  for (const std::string& name : leftoverNames(base)) {
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) {
      made = name;
      break;
    }
  }
  if (fd < 0 && errno == EEXIST) {
    // Every known name taken (replacements at once, by hand): one of chance, left uncleaned.
    made = base + "XXXXXX";
    fd = ::mkostemp(made.data(), O_CLOEXEC);
  }
  if (fd < 0) {
    return std::nullopt;
  }
  Replacement replacement{fd, made};
  struct stat fresh {};
  const bool ownerKept = ::fstat(fd, &fresh) == 0 &&
                         ((fresh.st_uid == status.st_uid && fresh.st_gid == status.st_gid) ||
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
