#include "host/dos/windows/win32_error_map.h"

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

// The table, error by error, to match the Linux one:
//   FILE_NOT_FOUND, PATH_NOT_FOUND    file not found (2) under an existing directory, else
//                                     path not found (3)
//   INVALID_NAME, FILENAME_EXCED_RANGE,
//   DIRECTORY                         path not found (3)
//   ACCESS_DENIED, FILE_EXISTS,
//   ALREADY_EXISTS, DIR_NOT_EMPTY,
//   CANNOT_MAKE                       access denied (5)
//   SHARING_VIOLATION, LOCK_VIOLATION access denied (5), extended error 32 or 33
//   TOO_MANY_OPEN_FILES               no free handle (4)
//   DISK_FULL, HANDLE_DISK_FULL       writing: a short write; making an entry: access denied
//                                     (5), extended error 82
//   WRITE_PROTECT                     critical error "write protect" (19)
//   NOT_READY                         critical error "not ready" (21)
//   GEN_FAILURE, IO_DEVICE, CRC       critical error "general failure" (31)
//   BROKEN_PIPE, NO_DATA              critical error "write fault" on a character device
//   INVALID_HANDLE                    invalid handle (6)
//   NOT_ENOUGH_MEMORY, OUTOFMEMORY    not enough memory (8)
//   NOT_SAME_DEVICE                   not same device (17)
//   anything else                     access denied (5)
DosCondition dosConditionOfWin32(DWORD error, HostCall call, bool directoryExists) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return plain(directoryExists ? DosError::fileNotFound : DosError::pathNotFound);
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return plain(DosError::pathNotFound);
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_CANNOT_MAKE:
      return plain(DosError::accessDenied);
    case ERROR_SHARING_VIOLATION:
      return withExtended(DosError::accessDenied, DosError::sharingViolation);
    case ERROR_LOCK_VIOLATION:
      return withExtended(DosError::accessDenied, DosError::lockViolation);
    case ERROR_TOO_MANY_OPEN_FILES:
      return plain(DosError::noFreeHandle);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      if (call == HostCall::write) {
        return shortWrite();
      }
      return withExtended(DosError::accessDenied, DosError::cannotMake);
    case ERROR_WRITE_PROTECT:
      return critical(DosError::writeProtect, CriticalError::writeProtect);
    case ERROR_NOT_READY:
      return critical(DosError::notReady, CriticalError::notReady);
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
      return critical(DosError::generalFailure, CriticalError::generalFailure);
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return critical(DosError::generalFailure, CriticalError::writeFault, true);
    case ERROR_INVALID_HANDLE:
      return plain(DosError::invalidHandle);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return plain(DosError::notEnoughMemory);
    case ERROR_NOT_SAME_DEVICE:
      return plain(DosError::notSameDevice);
    default:
      return plain(DosError::accessDenied);
  }
}

}  // namespace host
