#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos/posix/dos_posix.h"
#include "host/dos/posix/stat_entries.h"

namespace host {

DosStatus DosPosix::mayChangeEntry(const Place& where) {
  std::string name;
  std::string full = where.full();  // joined once for every use below
  const auto directory = parentOf(full, name, true);
  if (!directory.ok()) {
    return directory.status;
  }
  struct stat status {};
  const bool told =
      ::fstatat(directory.value.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (told && S_ISLNK(status.st_mode)) {
    // A link whose target lies outside is left alone, so that no trace of it is lost either.
    const int target = beneath_.open(full, O_PATH, 0, LastLink::follow, true);
    if (target < 0 && errno != ENOENT) {
      return failErrno(errno == ELOOP ? EACCES : errno, HostCall::access);
    }
    if (target >= 0) {
      ::close(target);
    }
    return {};
  }
  if (told && directory.value.isBorrowed() && beneath_.keeps(where.directory)) {
    lookedAt_ = {beneath_.currentCall(), std::move(full), status};
  }
  return {};
}

DosStatus DosPosix::mayWriteEntry(const Place& where) {
  std::string directory;
  if (where.hostName.empty()) {
    // A new file: made in the directory beneath its drive, which must be writable.
    std::string name;
    Location at;
    const auto parent = parentOf(where.full(), name, true, &at);
    if (!parent.ok()) {
      return parent.status;
    }
    directory = at.directory;
  } else {
    // The file a write would land on, links followed as the write follows them.
    Location target;
    const int fd = beneath_.open(where.full(), O_PATH, 0, LastLink::follow, true, &target);
    if (fd >= 0) {
      struct stat status {};
      const bool statted = ::fstat(fd, &status) == 0;
      ::close(fd);
      if (!statted) {
        return failErrno(errno, HostCall::access);
      }
      // Where the run would write its file, only a plain file is written.
      if (S_ISDIR(status.st_mode) || isReadOnly(status) ||
          (onlyRegularFiles_ && !S_ISREG(status.st_mode))) {
        return fail(DosError::accessDenied);
      }
      if (::faccessat(AT_FDCWD, target.full().c_str(), W_OK, AT_EACCESS) != 0) {
        return failErrno(errno, HostCall::access);
      }
    } else if (errno != ENOENT) {
      return failErrno(errno == ELOOP ? EACCES : errno, HostCall::access);
    }
    directory = target.directory.empty() ? where.directory : target.directory;
  }
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return failErrno(errno, HostCall::makeEntry, directory);
  }
  return {};
}

DosStatus DosPosix::mayMakeEntryIn(const Place& where) {
  std::string name;
  return parentOf(where.inDirectory("."), name, true).status;
}

}  // namespace host
