#pragma once
// How a failed host call reads to a DOS caller: the error code, the extended error of 59h,
// and whether DOS would have raised a critical error instead. Each host maps its own errors
// onto it (posix/errno_map.h, windows/win32_error_map.h).
#include <cstdint>

#include "host/dos/dos.h"

namespace host {

// The kind of host call that failed; some errors mean different things to DOS depending on
// whether a directory entry was being made or data was being written.
enum class HostCall : std::uint8_t {
  access,     // looking up, opening, reading, closing, removing
  makeEntry,  // creating a file or directory, renaming onto a new name
  write,      // writing data
};

struct DosCondition {
  DosStatus status;
  std::uint16_t extendedError = 0;
  bool shortWrite = false;  // not an error: the write reports fewer bytes than asked
};

}  // namespace host
