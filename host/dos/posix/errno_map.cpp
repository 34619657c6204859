#include "host/dos/posix/errno_map.h"

#include <cerrno>

namespace host {
namespace {

constexpr std::uint16_t code(DosError error) { return static_cast<std::uint16_t>(error); }

DosCondition plain(DosError error) { return {{error}, code(error), false}; }

DosCondition withExtended(DosError error, DosError extended) {
  return {{error}, code(extended), false};
}

DosCondition critical(DosError error, CriticalError kind, bool onDevice = false) {
  return {{error, kind, onDevice}, code(error), false};
}

DosCondition shortWrite() { return {{}, 0, true}; }

}  // namespace

// The table, errno by errno:
//   ENOENT              file not found (2) under an existing directory, else path not found (3)
//   ENOTDIR, ELOOP      path not found (3): a part of the path is no directory
//   ENAMETOOLONG        path not found (3): no such path can exist
//   EACCES, EPERM,      access denied (5)
//   EISDIR, EEXIST,
//   ENOTEMPTY
//   EBUSY, ETXTBSY      access denied (5), extended error 32: another program holds the file
//   EMFILE, ENFILE      no free handle (4)
//   ENOSPC, EDQUOT      writing: a short write (fewer bytes, no error), as DOS on a full disk;
//                       making an entry: access denied (5), extended error 82 (cannot make)
//   EFBIG               writing: a short write; otherwise access denied (5)
//   EROFS               critical error "write protect" (19)
//   EIO                 critical error "general failure" (31)
//   ENXIO, ENODEV,      critical error "not ready" (21): the device is not there
//   ENOMEDIUM
//   EPIPE               critical error "write fault" on a character device (a closed pipe)
//   EBADF               invalid handle (6)
//   ENOMEM              not enough memory (8)
//   EXDEV               not same device (17)
//   anything else       access denied (5): the caller reports it against the file
DosCondition dosCondition(int hostErrno, HostCall call, bool directoryExists) {
  switch (hostErrno) {
    case ENOENT:
      return plain(directoryExists ? DosError::fileNotFound : DosError::pathNotFound);
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return plain(DosError::pathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
      return plain(DosError::accessDenied);
    case EBUSY:
    case ETXTBSY:
      return withExtended(DosError::accessDenied, DosError::sharingViolation);
    case EMFILE:
    case ENFILE:
      return plain(DosError::noFreeHandle);
    case ENOSPC:
    case EDQUOT:
      if (call == HostCall::write) {
        return shortWrite();
      }
      return withExtended(DosError::accessDenied, DosError::cannotMake);
    case EFBIG:
      if (call == HostCall::write) {
        return shortWrite();
      }
      return plain(DosError::accessDenied);
    case EROFS:
      return critical(DosError::writeProtect, CriticalError::writeProtect);
    case EIO:
      return critical(DosError::generalFailure, CriticalError::generalFailure);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return critical(DosError::notReady, CriticalError::notReady);
    case EPIPE:
      return critical(DosError::generalFailure, CriticalError::writeFault, true);
    case EBADF:
      return plain(DosError::invalidHandle);
    case ENOMEM:
      return plain(DosError::notEnoughMemory);
    case EXDEV:
      return plain(DosError::notSameDevice);
    default:
      return plain(DosError::accessDenied);
  }
}

}  // namespace host
