#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "host/dos/posix/descriptor_io.h"
#include "host/dos/posix/dos_posix.h"

namespace host {

void DosPosix::OpenFile::learn(const struct stat& status) {
  regular = S_ISREG(status.st_mode);
  told = status;
  links = status.st_nlink;
  size = status.st_size;
  position = 0;
}

void DosPosix::OpenFile::learnMade() {
  regular = true;
  links = 1;
  size = 0;
  position = 0;
}

void DosPosix::OpenFile::movedTo(std::optional<off_t> now) {
  if (sharedDescription || !now) {
    position.reset();
    size.reset();
    return;
  }
  position = now;
  // A read or write past the end known is a file longer than that now.
  if (size && *position > *size) {
    size = *position;
  }
}

void DosPosix::OpenFile::sizeIs(off_t now) {
  if (!sharedDescription) {
    size = now;
  }
}

void DosPosix::OpenFile::shared() {
  sharedDescription = true;
  position.reset();
  size.reset();
}

int DosPosix::descriptor(Handle handle) const {
  if (handle <= standardError) {
    return static_cast<int>(handle);
  }
  return files_.find(handle)->fd;
}

DosResult<Handle> DosPosix::adopt(int fd, Access access, Location target, bool created) {
  if (fd > std::numeric_limits<Handle>::max()) {
    ::close(fd);
    return failed<Handle>(fail(DosError::noFreeHandle));
  }
  const auto handle = static_cast<Handle>(fd);
  OpenFile file;
  file.fd = fd;
  file.access = access;
  file.target = std::move(target);
  file.created = created;
  files_.add(handle, std::move(file));
  return {handle, {}};
}

bool DosPosix::isOpenHere(const struct stat& file) const {
  for (const auto& [handle, opened] : files_) {
    // What a handle's descriptor is open on never changes (while replaced, `told` is still
    // the old file's, which keeps the handle's number).
    if (opened.told) {
      if (opened.told->st_dev == file.st_dev && opened.told->st_ino == file.st_ino) {
        return true;
      }
      continue;
    }
    struct stat status {};
    const int fd = opened.replacement ? opened.original : opened.fd;
    if (fstat(fd, &status) == 0 && status.st_dev == file.st_dev && status.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

DosResult<std::uint16_t> DosPosix::readHandle(Handle handle, std::span<std::uint8_t> into) {
  const int fd = descriptor(handle);
  for (;;) {
    const ssize_t got = ::read(fd, into.data(), into.size());
    if (got >= 0) {
      if (OpenFile* file = files_.find(handle); file != nullptr && file->position) {
        file->movedTo(*file->position + got);
      }
      return {static_cast<std::uint16_t>(got), {}};
    }
    if (errno != EINTR) {
      return failed<std::uint16_t>(failErrno(errno, HostCall::access));
    }
  }
}

// pread(2) at the start leaves the position where the open put it: no seek back. Only a file
// known to be plain and at its start, read by this handle alone, is read so.
DosResult<std::uint16_t> DosPosix::readFromStart(Handle handle, std::span<std::uint8_t> into) {
  const OpenFile* file = files_.find(handle);
  if (file == nullptr || !file->regular || file->replacement || file->access == Access::write ||
      file->position != std::optional<off_t>(0)) {
    return DriveDos::readFromStart(handle, into);
  }
  for (;;) {
    const std::size_t most =
        std::min<std::size_t>(into.size(), std::numeric_limits<std::uint16_t>::max());
    const ssize_t got = ::pread(file->fd, into.data(), most, 0);
    if (got >= 0) {
      return {static_cast<std::uint16_t>(got), {}};
    }
    if (errno != EINTR) {
      return failed<std::uint16_t>(failErrno(errno, HostCall::access));
    }
  }
}

DosResult<std::uint16_t> DosPosix::writeHandle(Handle handle, std::span<const std::uint8_t> from) {
  const int fd = descriptor(handle);
  OpenFile* file = files_.find(handle);
  if (from.empty()) {
    return cutAtPosition(fd, file);
  }
  if (file != nullptr) {
    file->written = true;
    // Bytes lost to an earlier failure would leave a hole: the new contents stay refused.
    if (file->replacement && file->writeFailure != 0) {
      return writeOutcome(0, dosCondition(file->writeFailure, HostCall::write));
    }
  }
  const auto [done, hostErrno] = writeAll(fd, from.data(), from.size());
  if (file != nullptr) {
    if (hostErrno != 0) {
      file->writeFailure = hostErrno;
    }
    // What a failed write moved is not known.
    file->movedTo(file->position && hostErrno == 0
                      ? std::optional<off_t>(*file->position + static_cast<off_t>(done))
                      : std::nullopt);
  }
  return writeOutcome(
      static_cast<std::uint16_t>(done),
      hostErrno == 0 ? std::nullopt : std::optional(dosCondition(hostErrno, HostCall::write)));
}

DosResult<std::uint16_t> DosPosix::cutAtPosition(int fd, OpenFile* file) {
  // What waits to be flushed there and the file's replacement meet one descriptor of the
  // directory.
  const Beneath::Call call(beneath_);
  // A write of nothing cuts a file at its position; on a device it does nothing.
  if (file == nullptr || !file->regular) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      return {0, {}};
    }
  }
  const off_t position =
      file != nullptr && file->position ? *file->position : lseek(fd, 0, SEEK_CUR);
  if (position == 0 && file != nullptr) {
    // Cut at its start, the file is about to be written anew: it is replaced whole.
    const DosStatus cut = cutToNothing(*file);
    if (!cut.ok()) {
      return failed<std::uint16_t>(cut);
    }
    file->written = true;
    return {0, {}};
  }
  if (position < 0 || ftruncate(fd, position) != 0) {
    return failed<std::uint16_t>(failErrno(errno, HostCall::write));
  }
  if (file != nullptr) {
    file->sizeIs(position);
  }
  return {0, {}};
}

DosResult<std::uint32_t> DosPosix::seekHandle(Handle handle, std::int32_t offset,
                                              SeekOrigin origin) {
  const int whence = origin == SeekOrigin::start     ? SEEK_SET
                     : origin == SeekOrigin::current ? SEEK_CUR
                                                     : SEEK_END;
  const off_t position = ::lseek(descriptor(handle), offset, whence);
  OpenFile* file = files_.find(handle);
  if (position < 0) {
    if (errno == ESPIPE) {
      return {0, {}};  // a device has no position; DOS's call succeeds all the same
    }
    return failed<std::uint32_t>(failErrno(errno, HostCall::access));
  }
  if (file != nullptr && !file->sharedDescription) {
    file->position = position;  // a seek moves the position, never the size
  }
  return {static_cast<std::uint32_t>(position), {}};
}

DosResult<Handle> DosPosix::duplicateOpenHandle(Handle handle, Access access) {
  const int copy = ::fcntl(descriptor(handle), F_DUPFD_CLOEXEC, 3);
  if (copy < 0) {
    return failed<Handle>(failErrno(errno, HostCall::access));
  }
  bool nonblocking = false;
  int openedWith = 0;
  if (OpenFile* file = files_.find(handle); file != nullptr) {
    file->shared();
    nonblocking = file->nonblocking;
    openedWith = file->openedWith;
  }
  auto duplicated = adopt(copy, access);
  if (duplicated.ok()) {
    // The same open file description: made blocking through either handle.
    OpenFile& copied = *files_.find(duplicated.value);
    copied.shared();
    copied.nonblocking = nonblocking;
    copied.openedWith = openedWith;
  }
  return duplicated;
}

DosStatus DosPosix::redirectStandardHandle(Handle source, Handle target) {
  const int fd = descriptor(source);
  OpenFile* file = files_.find(source);
  if (file != nullptr) {
    // A standard handle is what a program started next gets.
    makeBlocking(*file);
  }
  if (fd != target && ::dup2(fd, target) < 0) {
    return failErrno(errno, HostCall::access);
  }
  if (file != nullptr) {
    file->shared();
  }
  return {};
}

DosResult<std::uint16_t> DosPosix::deviceInformationOf(Handle handle) {
  if (const OpenFile* file = files_.find(handle); file != nullptr && file->regular) {
    return {0, {}};  // a file opened as one; DOS's drive number bits stay 0
  }
  const int fd = descriptor(handle);
  if (isatty(fd) != 0) {
    return {
        static_cast<std::uint16_t>(device::isDevice | device::consoleInput | device::consoleOutput),
        {}};
  }
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    return {0, {}};  // a file; DOS's drive number bits stay 0
  }
  return {device::isDevice, {}};
}

// The console is a terminal, and a terminal is told by one question: whether anything else
// is a file or a device does not matter here.
bool DosPosix::isConsoleOf(Handle handle) {
  if (const OpenFile* file = files_.find(handle); file != nullptr && file->regular) {
    return false;
  }
  return isatty(descriptor(handle)) != 0;
}

void DosPosix::directConsoleOutput(std::string_view bytes) {
  writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace host
