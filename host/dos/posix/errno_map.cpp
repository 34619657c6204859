#include "host/dos/posix/errno_map.h"

#include <cerrno>

#include "host/dos/host_failure.h"

namespace host {
namespace {

// The table, errno by errno (what DOS reports for each meaning is in host_failure.cpp):
//   ENOENT                          missing
//   ENOTDIR, ELOOP, ENAMETOOLONG    no such path
//   EACCES, EPERM, EISDIR, EEXIST,  denied
//   ENOTEMPTY
//   EBUSY, ETXTBSY                  busy: another program holds the file
//   EMFILE, ENFILE                  no handles
//   ENOSPC, EDQUOT                  full
//   EFBIG                           too large
//   EROFS                           write protected
//   EIO                             I/O failure
//   ENXIO, ENODEV, ENOMEDIUM        not ready: the device is not there
//   EPIPE                           broken pipe
//   EBADF                           bad handle
//   ENOMEM                          no memory
//   EXDEV                           cross device
//   anything else                   other
HostFailure failureOfErrno(int hostErrno) {
  switch (hostErrno) {
    case ENOENT:
      return HostFailure::missing;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return HostFailure::noSuchPath;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
      return HostFailure::denied;
    case EBUSY:
    case ETXTBSY:
      return HostFailure::busy;
    case EMFILE:
    case ENFILE:
      return HostFailure::noHandles;
    case ENOSPC:
    case EDQUOT:
      return HostFailure::full;
    case EFBIG:
      return HostFailure::tooLarge;
    case EROFS:
      return HostFailure::writeProtected;
    case EIO:
      return HostFailure::ioFailure;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return HostFailure::notReady;
    case EPIPE:
      return HostFailure::brokenPipe;
    case EBADF:
      return HostFailure::badHandle;
    case ENOMEM:
      return HostFailure::noMemory;
    case EXDEV:
      return HostFailure::crossDevice;
    default:
      return HostFailure::other;
  }
}

}  // namespace

DosCondition dosCondition(int hostErrno, HostCall call, bool directoryExists) {
  DosCondition condition = dosConditionOf(failureOfErrno(hostErrno), call, directoryExists);
  if (!condition.status.ok()) {
    condition.status.cause = HostCause::ofErrno(hostErrno);
  }
  return condition;
}

DosStatus statusOfErrno(int hostErrno) {
  if (hostErrno == 0) {
    return {};
  }
  DosStatus status = dosCondition(hostErrno, HostCall::access).status;
  status.cause = HostCause::ofErrno(hostErrno);
  return status;
}

int errnoOf(const DosStatus& status) {
  return status.cause.kind == HostCause::Kind::errnoValue ? static_cast<int>(status.cause.code) : 0;
}

}  // namespace host
