#include "host/dos/windows/win32_error_map.h"

#include "host/dos/host_failure.h"

namespace host {
namespace {

// The table, error by error, to match the Linux one (what DOS reports for each meaning is in
// host_failure.cpp):
//   FILE_NOT_FOUND, PATH_NOT_FOUND          missing
//   INVALID_NAME, FILENAME_EXCED_RANGE,     no such path
//   DIRECTORY
//   ACCESS_DENIED, FILE_EXISTS,             denied
//   ALREADY_EXISTS, DIR_NOT_EMPTY,
//   CANNOT_MAKE
//   SHARING_VIOLATION                       busy
//   LOCK_VIOLATION                          locked
//   TOO_MANY_OPEN_FILES                     no handles
//   DISK_FULL, HANDLE_DISK_FULL             full
//   WRITE_PROTECT                           write protected
//   NOT_READY                               not ready
//   GEN_FAILURE, IO_DEVICE, CRC             I/O failure
//   BROKEN_PIPE, NO_DATA                    broken pipe
//   INVALID_HANDLE                          bad handle
//   NOT_ENOUGH_MEMORY, OUTOFMEMORY          no memory
//   NOT_SAME_DEVICE                         cross device
//   anything else                           other
HostFailure failureOfWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return HostFailure::missing;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return HostFailure::noSuchPath;
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_CANNOT_MAKE:
      return HostFailure::denied;
    case ERROR_SHARING_VIOLATION:
      return HostFailure::busy;
    case ERROR_LOCK_VIOLATION:
      return HostFailure::locked;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostFailure::noHandles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return HostFailure::full;
    case ERROR_WRITE_PROTECT:
      return HostFailure::writeProtected;
    case ERROR_NOT_READY:
      return HostFailure::notReady;
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
      return HostFailure::ioFailure;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return HostFailure::brokenPipe;
    case ERROR_INVALID_HANDLE:
      return HostFailure::badHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return HostFailure::noMemory;
    case ERROR_NOT_SAME_DEVICE:
      return HostFailure::crossDevice;
    default:
      return HostFailure::other;
  }
}

}  // namespace

DosCondition dosConditionOfWin32(DWORD error, HostCall call, bool directoryExists) {
  DosCondition condition = dosConditionOf(failureOfWin32(error), call, directoryExists);
  if (!condition.status.ok()) {
    condition.status.cause = HostCause::ofWindows(error);
  }
  return condition;
}

}  // namespace host
