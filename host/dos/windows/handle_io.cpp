/*
 * Maps DOS access modes and standard handles to their Win32 forms, and repeats partial writes
 * until a buffer is out or an error stops it.
 */
#include "host/dos/windows/handle_io.h"

namespace host {

DWORD desiredAccess(Access access) {
  switch (access) {
    case Access::read:
      return GENERIC_READ;
    case Access::write:
      return GENERIC_WRITE;
    case Access::readWrite:
      return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

std::pair<std::size_t, DWORD> writeAll(HANDLE handle, const std::uint8_t* bytes,
                                       std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes + done, static_cast<DWORD>(count - done), &written, nullptr)) {
      return {done, GetLastError()};
    }
    // Success with nothing written would keep the loop going forever, so it counts as a full disk.
    if (written == 0) {
      return {done, ERROR_DISK_FULL};
    }
    done += written;
  }
  return {done, ERROR_SUCCESS};
}

HANDLE standardHandle(Handle handle) {
  switch (handle) {
    case standardInput:
      return GetStdHandle(STD_INPUT_HANDLE);
    case standardOutput:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    // Everything but 0 and 1 comes out as standard error.
    default:
      return GetStdHandle(STD_ERROR_HANDLE);
  }
}

}  // namespace host
