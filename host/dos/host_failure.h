#pragma once
// What a failed host call meant, in words common to every host, and how DOS reports each
// meaning. Each host names its own errors' meanings (posix/errno_map.h,
// windows/win32_error_map.h); the DOS side of the table is here, once.
#include "host/dos/dos_condition.h"

namespace host {

enum class HostFailure : std::uint8_t {
  missing,         // no such entry: file not found, or path not found when its directory is gone
  noSuchPath,      // a part of the path is no directory, or no such path can exist
  denied,          // permission, an entry in the way, a directory not empty
  busy,            // another program holds the file
  locked,          // a region of it is locked
  noHandles,       // no descriptor or handle left
  full,            // the disk or the quota is full
  tooLarge,        // the file cannot grow further
  writeProtected,  // the file system is read-only
  ioFailure,       // the device failed
  notReady,        // the device is not there
  brokenPipe,      // the reader of a pipe has gone
  badHandle,
  noMemory,
  crossDevice,
  other,  // reported against the file as access denied
};

// `directoryExists` tells a missing file (file not found) from a missing directory on the way
// (path not found). A full disk or a file that cannot grow is no error for a write, only a
// short one, as DOS writes on a full disk.
DosCondition dosConditionOf(HostFailure failure, HostCall call, bool directoryExists = true);

}  // namespace host
