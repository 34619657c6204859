#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "host/dos/posix/descriptor_io.h"
#include "host/dos/posix/dos_posix.h"

namespace host {

std::optional<int> DosPosix::descriptor(Handle handle) const {
  if (handle <= standardError) {
    if (standardClosed_[handle]) {
      return std::nullopt;
    }
    return static_cast<int>(handle);
  }
  const auto found = files_.find(handle);
  if (found == files_.end()) {
    return std::nullopt;
  }
  return found->second.fd;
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
  files_[handle] = std::move(file);
  return {handle, {}};
}

bool DosPosix::isOpenHere(const struct stat& file) const {
  for (const auto& [handle, opened] : files_) {
    struct stat status {};
    const int fd = opened.replacement ? opened.original : opened.fd;
    if (fstat(fd, &status) == 0 && status.st_dev == file.st_dev && status.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

Access DosPosix::accessOf(Handle handle) const {
  const auto found = files_.find(handle);
  return found == files_.end() ? Access::readWrite : found->second.access;
}

DosResult<std::uint16_t> DosPosix::read(Handle handle, std::span<std::uint8_t> into) {
  const auto fd = descriptor(handle);
  if (!fd) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  const auto found = files_.find(handle);
  if (found != files_.end() && found->second.access == Access::write) {
    return failed<std::uint16_t>(fail(DosError::accessDenied));
  }
  const std::size_t count = std::min(into.size(), maxTransfer);
  for (;;) {
    const ssize_t got = ::read(*fd, into.data(), count);
    if (got >= 0) {
      return {static_cast<std::uint16_t>(got), {}};
    }
    if (errno != EINTR) {
      return failed<std::uint16_t>(failErrno(errno, HostCall::access));
    }
  }
}

DosResult<std::uint16_t> DosPosix::write(Handle handle, std::span<const std::uint8_t> from) {
  const auto fd = descriptor(handle);
  if (!fd) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  const auto found = files_.find(handle);
  if (found != files_.end() && found->second.access == Access::read) {
    return failed<std::uint16_t>(fail(DosError::accessDenied));
  }
  if (found != files_.end() && found->second.printer) {
    return {print(from), {}};
  }
  if (from.empty()) {
    // A write of nothing cuts a file at its position; on a device it does nothing.
    struct stat status {};
    if (fstat(*fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      return {0, {}};
    }
    const off_t position = lseek(*fd, 0, SEEK_CUR);
    if (position == 0 && found != files_.end()) {
      // Cut at its start, the file is about to be written anew: it is replaced whole.
      const DosStatus cut = cutToNothing(found->second);
      if (!cut.ok()) {
        return failed<std::uint16_t>(cut);
      }
      found->second.written = true;
      return {0, {}};
    }
    if (position < 0 || ftruncate(*fd, position) != 0) {
      return failed<std::uint16_t>(failErrno(errno, HostCall::write));
    }
    return {0, {}};
  }
  if (found != files_.end()) {
    found->second.written = true;
    // Bytes lost to an earlier failure would leave a hole: the new contents stay refused.
    if (found->second.replacement && found->second.writeFailure != 0) {
      return writeOutcome(0, dosCondition(found->second.writeFailure, HostCall::write));
    }
  }
  const std::size_t count = std::min(from.size(), maxTransfer);
  const auto [done, hostErrno] = writeAll(*fd, from.data(), count);
  if (hostErrno != 0 && found != files_.end()) {
    found->second.writeFailure = hostErrno;
  }
  return writeOutcome(
      static_cast<std::uint16_t>(done),
      hostErrno == 0 ? std::nullopt : std::optional(dosCondition(hostErrno, HostCall::write)));
}

DosResult<std::uint32_t> DosPosix::seek(Handle handle, std::int32_t offset, SeekOrigin origin) {
  const auto fd = descriptor(handle);
  if (!fd) {
    return failed<std::uint32_t>(fail(DosError::invalidHandle));
  }
  const int whence = origin == SeekOrigin::start     ? SEEK_SET
                     : origin == SeekOrigin::current ? SEEK_CUR
                                                     : SEEK_END;
  const off_t position = ::lseek(*fd, offset, whence);
  if (position < 0) {
    if (errno == ESPIPE) {
      return {0, {}};  // a device has no position; DOS's call succeeds all the same
    }
    return failed<std::uint32_t>(failErrno(errno, HostCall::access));
  }
  return {static_cast<std::uint32_t>(position), {}};
}

DosResult<Handle> DosPosix::duplicateHandle(Handle handle) {
  const auto fd = descriptor(handle);
  if (!fd) {
    return failed<Handle>(fail(DosError::invalidHandle));
  }
  const int copy = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) {
    return failed<Handle>(failErrno(errno, HostCall::access));
  }
  const bool printer = files_.contains(handle) && files_.at(handle).printer;
  auto duplicated = adopt(copy, accessOf(handle));
  if (duplicated.ok()) {
    files_[duplicated.value].printer = printer;
  }
  return duplicated;
}

DosStatus DosPosix::forceDuplicateHandle(Handle source, Handle target) {
  const auto fd = descriptor(source);
  if (!fd) {
    return fail(DosError::invalidHandle);
  }
  if (target > standardError) {
    return fail(DosError::invalidHandle);
  }
  if (*fd != target && ::dup2(*fd, target) < 0) {
    return failErrno(errno, HostCall::access);
  }
  standardClosed_[target] = false;
  return {};
}

DosResult<std::uint16_t> DosPosix::deviceInformation(Handle handle) {
  const auto fd = descriptor(handle);
  if (!fd) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  if (const auto found = files_.find(handle); found != files_.end() && found->second.regular) {
    return {0, {}};  // a file opened as one; DOS's drive number bits stay 0
  }
  if (isatty(*fd) != 0) {
    return {
        static_cast<std::uint16_t>(device::isDevice | device::consoleInput | device::consoleOutput),
        {}};
  }
  struct stat status {};
  if (fstat(*fd, &status) == 0 && S_ISREG(status.st_mode)) {
    return {0, {}};  // a file; DOS's drive number bits stay 0
  }
  return {device::isDevice, {}};
}

void DosPosix::directConsoleOutput(std::string_view bytes) {
  writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace host
