#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/dos/posix/descriptor_io.h"
#include "host/dos/posix/dos_posix.h"
#include "host/dos/posix/stat_entries.h"

namespace host {

DosResult<Handle> DosPosix::openEntry(const Place& where, Access access) {
  const bool writing = access != Access::read;
  Location target;
  struct stat status {};
  bool told = false;
  const int fd =
      openExisting(where.full(), openFlags(access) | O_NOCTTY, writing, &target, &status, &told);
  if (fd < 0) {
    // ENOENT here is a dangling link: create makes what it names.
    return failed<Handle>(failErrno(errno == ELOOP ? EACCES : errno, HostCall::access));
  }
  if ((!told && ::fstat(fd, &status) != 0) || S_ISDIR(status.st_mode) ||
      (writing && isReadOnly(status))) {
    ::close(fd);
    return failed<Handle>(fail(DosError::accessDenied));
  }
  auto handle = adopt(fd, access, writing ? std::move(target) : Location{});
  if (handle.ok()) {
    files_.find(handle.value)->regular = S_ISREG(status.st_mode);
  }
  return handle;
}

int DosPosix::openExisting(const std::string& path, int flags, bool writing, Location* at,
                           struct stat* status, bool* told) {
  if (!onlyRegularFiles_) {
    return beneath_.open(path, flags, 0, LastLink::follow, writing, at);
  }
  const int fd = beneath_.open(path, flags | O_NONBLOCK, 0, LastLink::follow, writing, at);
  if (fd < 0) {
    // A FIFO without a reader, a socket: what would wait or cannot be a file.
    if (errno == ENXIO || errno == EWOULDBLOCK || errno == EOPNOTSUPP) {
      errno = EACCES;
    }
    return -1;
  }
  struct stat found {};
  const bool regular = ::fstat(fd, &found) == 0 && S_ISREG(found.st_mode);
  // The file's status flags are the ones it was opened with: no need to ask for them.
  if (!regular || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  if (status != nullptr) {
    *status = found;
    *told = true;
  }
  return fd;
}

DosResult<Handle> DosPosix::createOver(const Place& where, std::uint8_t attrs) {
  Location target;
  bool created = false;
  struct stat status {};
  bool told = false;
  int fd = openExisting(where.full(), O_RDWR | O_NOCTTY, true, &target, &status, &told);
  if (fd < 0 && errno == ENOENT) {
    // A dangling link within the drives: the file it names is made.
    const mode_t mode = (attrs & attribute::readOnly) != 0 ? 0444 : 0666;
    fd = beneath_.open(where.full(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, mode, LastLink::follow,
                       true, &target);
    created = true;
  }
  if (fd < 0) {
    const int error = errno == ELOOP ? EACCES : errno;
    return failed<Handle>(created ? failErrno(error, HostCall::makeEntry, where.directory)
                                  : failErrno(error, HostCall::access));
  }
  if (created) {
    auto made = adopt(fd, Access::readWrite, std::move(target), true);
    if (made.ok()) {
      files_.find(made.value)->regular = true;
    }
    return made;
  }
  return adoptCutToNothing(fd, std::move(target), told ? &status : nullptr);
}

DosResult<Handle> DosPosix::adoptCutToNothing(int fd, Location target, const struct stat* known) {
  // An existing file is cut to nothing, as long as it may be written.
  struct stat status {};
  if (known != nullptr) {
    status = *known;
  }
  if ((known == nullptr && ::fstat(fd, &status) != 0) || S_ISDIR(status.st_mode) ||
      isReadOnly(status)) {
    ::close(fd);
    return failed<Handle>(fail(DosError::accessDenied));
  }
  // Another name (a link) of a file open here must not empty it under the handle that is
  // reading it.
  if (isOpenHere(status)) {
    ::close(fd);
    return failed<Handle>(failOpenHere());
  }
  auto handle = adopt(fd, Access::readWrite, std::move(target));
  if (!handle.ok()) {
    return handle;
  }
  OpenFile& file = *files_.find(handle.value);
  file.regular = S_ISREG(status.st_mode);
  const DosStatus cut = cutToNothing(file);
  if (!cut.ok()) {
    // The cut's failure is what the caller hears; the handle goes whatever its close says.
    ignoreStatus(close(handle.value));
    return failed<Handle>(cut);
  }
  return handle;
}

DosResult<Handle> DosPosix::createEntry(const Place& where, const std::string& name,
                                        std::uint8_t attrs) {
  const mode_t mode = (attrs & attribute::readOnly) != 0 ? 0444 : 0666;
  Location target;
  // A new file, never one that a link planted under the name leads to.
  const int fd = beneath_.open(where.inDirectory(name), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, mode,
                               LastLink::refuse, true, &target);
  if (fd < 0) {
    return failed<Handle>(failErrno(errno, HostCall::makeEntry, where.directory));
  }
  index_.added(where.directory, name);
  auto made = adopt(fd, Access::readWrite, std::move(target), true);
  if (made.ok()) {
    files_.find(made.value)->regular = true;
  }
  return made;
}

DosResult<Handle> DosPosix::openDevice(dos_names::Device device, Access access) {
  const int flags = openFlags(access) | O_CLOEXEC | O_NOCTTY;
  int fd = -1;
  if (device == dos_names::Device::console) {
    fd = ::open("/dev/tty", flags);
    if (fd < 0) {
      // No terminal (a cron job): the console is what standard input and output are.
      fd = ::fcntl(access == Access::read ? STDIN_FILENO : STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    }
  } else {
    fd = ::open("/dev/null", flags);
  }
  if (fd < 0) {
    return failed<Handle>(failErrno(errno, HostCall::access));
  }
  return adopt(fd, access);
}

DosResult<Handle> DosPosix::createTemporary() {
  const char* variable = std::getenv("TMPDIR");
  const std::string directory = variable != nullptr && *variable != '\0' ? variable : "/tmp";
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // File systems without unnamed files: a named one, unlinked at once.
    std::string name = directory + "/brixsel-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      ::unlink(name.c_str());
    }
  }
  if (fd < 0) {
    return failed<Handle>(failErrno(errno, HostCall::makeEntry));
  }
  return adopt(fd, Access::readWrite);
}

}  // namespace host
