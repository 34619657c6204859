/*
 * Turns a Windows error code into the condition a DOS caller gets, in two steps: a search through
 * a constant table gives the failure, and dosConditionOf weighs that with the call and
 * directoryExists. The Windows code is then put back as the cause, since the table folds several
 * codes into one failure.
 */
#include "host/dos/windows/win32_error_map.h"

#include "host/dos/host_failure.h"

namespace host {
namespace {

// The table, error by error, to match the Linux one (what DOS reports for each meaning is in
// host_failure.cpp); any error not in it is `other`.
struct Win32Meaning {
  DWORD error;
  HostFailure failure;
};

// The first match wins, and no error is listed twice, so the order of the rows does not matter.
// File and path not found share `missing`, because directoryExists tells them apart later.
constexpr Win32Meaning meanings[] = {
    {ERROR_FILE_NOT_FOUND, HostFailure::missing},
    {ERROR_PATH_NOT_FOUND, HostFailure::missing},
    {ERROR_INVALID_NAME, HostFailure::noSuchPath},
    {ERROR_FILENAME_EXCED_RANGE, HostFailure::noSuchPath},
    {ERROR_DIRECTORY, HostFailure::noSuchPath},
    {ERROR_ACCESS_DENIED, HostFailure::denied},
    {ERROR_FILE_EXISTS, HostFailure::denied},
    {ERROR_ALREADY_EXISTS, HostFailure::denied},
    {ERROR_DIR_NOT_EMPTY, HostFailure::denied},
    {ERROR_CANNOT_MAKE, HostFailure::denied},
    {ERROR_SHARING_VIOLATION, HostFailure::busy},
    {ERROR_LOCK_VIOLATION, HostFailure::locked},
    {ERROR_TOO_MANY_OPEN_FILES, HostFailure::noHandles},
    {ERROR_DISK_FULL, HostFailure::full},
    {ERROR_HANDLE_DISK_FULL, HostFailure::full},
    {ERROR_WRITE_PROTECT, HostFailure::writeProtected},
    {ERROR_NOT_READY, HostFailure::notReady},
    {ERROR_GEN_FAILURE, HostFailure::ioFailure},
    {ERROR_IO_DEVICE, HostFailure::ioFailure},
    {ERROR_CRC, HostFailure::ioFailure},
    {ERROR_BROKEN_PIPE, HostFailure::brokenPipe},
    {ERROR_NO_DATA, HostFailure::brokenPipe},
    {ERROR_INVALID_HANDLE, HostFailure::badHandle},
    {ERROR_NOT_ENOUGH_MEMORY, HostFailure::noMemory},
    {ERROR_OUTOFMEMORY, HostFailure::noMemory},
    {ERROR_NOT_SAME_DEVICE, HostFailure::crossDevice},
};

HostFailure failureOfWin32(DWORD error) {
  for (const Win32Meaning& meaning : meanings) {
    if (meaning.error == error) {
      return meaning.failure;
    }
  }
  return HostFailure::other;
}

}  // namespace

DosCondition dosConditionOfWin32(DWORD error, HostCall call, bool directoryExists) {
  DosCondition condition = dosConditionOf(failureOfWin32(error), call, directoryExists);
  // A condition that counts as success gets no cause. Otherwise ERROR_FILE_EXISTS and
  // ERROR_ACCESS_DENIED, both `denied` by now, stay distinguishable here.
  if (!condition.status.ok()) {
    condition.status.cause = HostCause::ofWindows(error);
  }
  return condition;
}

}  // namespace host
