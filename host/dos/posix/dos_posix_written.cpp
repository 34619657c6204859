#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos/posix/dos_posix.h"

namespace host {

DosStatus DosPosix::cutToNothing(OpenFile& file) {
  struct stat status {};
  if (fstat(file.fd, &status) != 0) {
    return failErrno(errno, HostCall::write);
  }
  // Whatever was written before is on disk before these contents give way; flushed here,
  // before a replacement takes a descriptor of its own, so that it needs no more than before.
  if (status.st_size > 0) {
    if (const int error = waiting_.flushAll(); error != 0) {
      return failErrno(error, HostCall::write);
    }
  }
  // Nothing to lose in an empty file, and a file already replaced is the new one. A file with
  // other names is made anew even when empty: a hard link planted under a name that is written
  // (the run's script) must not carry the writes to a file elsewhere.
  const bool otherNames = status.st_nlink > 1;
  if ((status.st_size > 0 || otherNames) && !file.replacement && !file.target.name.empty()) {
    Descriptor directory = beneath_.openDirectoryToRead(file.target.directory, true);
    auto replacement = directory ? beginReplacement(file.fd, std::move(directory), file.target.name)
                                 : std::nullopt;
    if (replacement) {
      file.original = file.fd;
      file.fd = replacement->fd;
      file.replacement = std::move(replacement);
      return {};
    }
    if (otherNames) {
      return fail(DosError::accessDenied);
    }
  }
  file.rewritten = status.st_size > 0;
  if (ftruncate(file.fd, 0) != 0) {
    return failErrno(errno, HostCall::write);
  }
  return {};
}

DosStatus DosPosix::close(Handle handle) {
  if (handle <= standardError) {
    return closeStandard(handle);
  }
  const auto found = files_.find(handle);
  if (found == files_.end()) {
    return fail(DosError::invalidHandle);
  }
  OpenFile file = std::move(found->second);
  files_.erase(found);
  if (file.replacement || file.written) {
    return closeWritten(file);
  }
  if (::close(file.fd) != 0 && errno != EINTR) {
    return failErrno(errno, HostCall::access);
  }
  return {};
}

DosStatus DosPosix::closeWritten(OpenFile& file) {
  int error = 0;
  if (file.replacement) {
    // New contents that missed a write are incomplete: the old file stays as it was.
    if (file.writeFailure != 0) {
      abandonReplacement(*file.replacement);
      ::close(file.original);
      return failErrno(file.writeFailure, HostCall::access);
    }
    // Whatever was written before is on disk before the new contents take the name.
    error = waiting_.flushAll();
    if (error == 0) {
      error = commitReplacement(*file.replacement, file.target.name);
    } else {
      abandonReplacement(*file.replacement);
    }
    ::close(file.original);
  } else {
    struct stat status {};
    const bool ordinary = fstat(file.fd, &status) == 0 && S_ISREG(status.st_mode);
    if (deferFlushes_ && file.written && ordinary && !file.rewritten && !file.target.name.empty()) {
      if (::close(file.fd) != 0 && errno != EINTR) {
        return failErrno(errno, HostCall::access);
      }
      error = waiting_.add(file.target.full(), status,
                           file.created ? file.target.directory : std::string());
      return error == 0 ? DosStatus{} : failErrno(error, HostCall::access);
    }
    if (file.written && ordinary && ::fsync(file.fd) != 0 && errno != EINVAL) {
      error = errno;
    }
    if (::close(file.fd) != 0 && errno != EINTR && error == 0) {
      error = errno;
    }
    // An entry made and left empty (a file about to be opened again and written, as the run's
    // script is) is not worth a flush of its directory.
    if (file.created && file.written && error == 0) {
      const Descriptor directory = beneath_.openDirectoryToRead(file.target.directory);
      error = directory ? syncDirectory(directory.get()) : errno;
    }
  }
  if (error != 0) {
    return failErrno(error, HostCall::access);
  }
  return {};
}

}  // namespace host
