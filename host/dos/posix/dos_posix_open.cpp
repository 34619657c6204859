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
  bool nonblocking = false;
  const int flags = openFlags(access) | O_NOCTTY;
  const int fd = openExisting(where.full(), flags, writing, &target, &status, &told, &nonblocking);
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
    OpenFile& file = *files_.find(handle.value);
    file.learn(status);
    file.nonblocking = nonblocking;
    file.openedWith = flags;
  }
  return handle;
}

int DosPosix::openExisting(const std::string& path, int flags, bool writing, Location* at,
                           struct stat* status, bool* told, bool* nonblocking) {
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
  if (::fstat(fd, &found) != 0 || !S_ISREG(found.st_mode)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  // O_NONBLOCK stays. On a regular file it changes no read, write, cut or flush: those never
  // wait on Linux (a lease is broken, and waited for, only by an open or a truncate by name,
  // and this open is done; mandatory locks, where a kernel before 5.15 still had them on a
  // volume mounted for them, are the one exception, and they then fail rather than wait, as
  // a run must not wait anyway). Only another process sharing the descriptor could tell:
  // makeBlocking() clears it before that.
  if (nonblocking != nullptr) {
    *nonblocking = true;
  }
  if (status != nullptr) {
    *status = found;
    *told = true;
  }
  return fd;
}

void DosPosix::makeBlocking(OpenFile& file) {
  if (!file.nonblocking) {
    return;
  }
  // The flags it was opened with, less O_NONBLOCK: no need to ask for them. Should the call
  // fail, the file still reads and writes as one opened blocking.
  if (::fcntl(file.fd, F_SETFL, file.openedWith) == 0) {
    file.nonblocking = false;
  }
}

DosResult<Handle> DosPosix::createOver(const Place& where, std::uint8_t attrs) {
  Location target;
  bool created = false;
  struct stat status {};
  bool told = false;
  bool nonblocking = false;
  int fd =
      openExisting(where.full(), O_RDWR | O_NOCTTY, true, &target, &status, &told, &nonblocking);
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
      files_.find(made.value)->learnMade();
    }
    return made;
  }
  auto handle = adoptCutToNothing(fd, std::move(target), told ? &status : nullptr);
  // A file replaced already writes to a new one, opened blocking.
  if (handle.ok() && !files_.find(handle.value)->replacement) {
    OpenFile& file = *files_.find(handle.value);
    file.nonblocking = nonblocking;
    file.openedWith = O_RDWR | O_NOCTTY;
  }
  return handle;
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
  file.learn(status);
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
    files_.find(made.value)->learnMade();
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
