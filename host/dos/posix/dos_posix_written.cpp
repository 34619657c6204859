#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos/posix/dos_posix.h"

namespace host {

DosStatus DosPosix::cutToNothing(OpenFile& file) {
  // What the handle knows of its file answers; the host is asked only what it does not.
  struct stat status {};
  if (file.size && file.links != 0) {
    status.st_size = *file.size;
    status.st_nlink = file.links;
  } else if (fstat(file.fd, &status) != 0) {
    return failErrno(errno, HostCall::write);
  }
  // Whatever was written before is on disk before these contents give way; flushed here,
  // before a replacement takes a descriptor of its own, so that it needs no more than before.
  if (status.st_size > 0) {
    if (const DosStatus flushed = waiting_.flushAll(); !flushed.ok()) {
      return failAs(flushed, HostCall::write);
    }
  }
  // Nothing to lose in an empty file, and a file already replaced is the new one. A file with
  // other names is made anew even when empty: a hard link planted under a name that is written
  // (the run's script) must not carry the writes to a file elsewhere.
  const bool otherNames = status.st_nlink > 1;
  if ((status.st_size > 0 || otherNames) && !file.replacement && !file.target.name.empty()) {
    DosResult<Replacement> replacement = replacementForCut(file);
    if (replacement.ok()) {
      writeToReplacement(file, std::move(replacement.value));
      return {};
    }
    // Not replaced: written in place, unless that would carry the writes to the other names.
    if (otherNames) {
      return refuse(DosError::accessDenied, replacement.status.cause);
    }
  }
  file.rewritten = status.st_size > 0;
  // An empty file has nothing to cut (anything else is asked, as the host refuses a cut of it).
  if ((status.st_size > 0 || !file.regular) && ftruncate(file.fd, 0) != 0) {
    return failErrno(errno, HostCall::write);
  }
  file.sizeIs(0);
  return {};
}

DosResult<Replacement> DosPosix::replacementForCut(const OpenFile& file) {
  Descriptor directory = beneath_.openDirectoryToRead(file.target.directory, true);
  if (!directory) {
    DosResult<Replacement> refused{{}, {DosError::accessDenied}};
    refused.status.cause = HostCause::ofErrno(errno);
    return refused;
  }
  return beginReplacement(file.fd, std::move(directory), file.target.name,
                          file.told ? &*file.told : nullptr);
}

void DosPosix::writeToReplacement(OpenFile& file, Replacement replacement) {
  file.original = file.fd;
  file.fd = replacement.fd;
  file.replacement = std::move(replacement);
  // The new file: empty, one name, blocking (its position is the old one's, 0).
  file.nonblocking = false;
  file.links = 1;
  file.sizeIs(0);
}

DosStatus DosPosix::closeHandle(Handle handle) {
  OpenFile file = *files_.take(handle);
  if (file.replacement) {
    return closeReplaced(file);
  }
  if (file.written) {
    return closeWrittenInPlace(file);
  }
  if (::close(file.fd) != 0 && errno != EINTR) {
    return failErrno(errno, HostCall::access);
  }
  return {};
}

DosStatus DosPosix::closeReplaced(OpenFile& file) {
  // New contents that missed a write are incomplete: the old file stays as it was.
  if (file.writeFailure != 0) {
    abandonReplacement(*file.replacement);
    ::close(file.original);
    return failErrno(file.writeFailure, HostCall::access);
  }
  // Whatever was written before is on disk before the new contents take the name.
  DosStatus error = waiting_.flushAll();
  if (error.ok()) {
    error = commitReplacement(*file.replacement, file.target.name);
  } else {
    abandonReplacement(*file.replacement);
  }
  ::close(file.original);
  if (!error.ok()) {
    return failAs(error, HostCall::access);
  }
  return {};
}

DosStatus DosPosix::closeWrittenInPlace(OpenFile& file) {
  DosStatus error;
  // A file known as a regular one, whose identity the open told, needs no asking: neither
  // changes while a descriptor is open on it.
  struct stat status {};
  if (file.regular && file.told) {
    status = *file.told;
  }
  const bool ordinary =
      (file.regular && file.told) || (fstat(file.fd, &status) == 0 && S_ISREG(status.st_mode));
  if (deferFlushes_ && file.written && ordinary && !file.rewritten && !file.target.name.empty()) {
    if (::close(file.fd) != 0 && errno != EINTR) {
      return failErrno(errno, HostCall::access);
    }
    error = waiting_.add(file.target.full(), status,
                         file.created ? file.target.directory : std::string());
    return error.ok() ? DosStatus{} : failAs(error, HostCall::access);
  }
  if (file.written && ordinary && ::fsync(file.fd) != 0 && errno != EINVAL) {
    error = statusOfErrno(errno);
  }
  if (::close(file.fd) != 0 && errno != EINTR && error.ok()) {
    error = statusOfErrno(errno);
  }
  // An entry made and left empty (a file about to be opened again and written, as the run's
  // script is) is not worth a flush of its directory.
  if (file.created && file.written && error.ok()) {
    const Descriptor directory = beneath_.openDirectoryToRead(file.target.directory);
    error = directory ? syncDirectory(directory.get()) : statusOfErrno(errno);
  }
  if (!error.ok()) {
    return failAs(error, HostCall::access);
  }
  return {};
}

}  // namespace host
