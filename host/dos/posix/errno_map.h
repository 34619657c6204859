#pragma once
// The Linux errors as a DOS caller reads them.
#include "host/dos/dos_condition.h"

namespace host {

// `directoryExists` tells ENOENT apart: a missing file in an existing directory is "file not
// found", a missing directory on the way "path not found".
DosCondition dosCondition(int hostErrno, HostCall call, bool directoryExists = true);

// The failed status of a host call, read as a lookup or an access reads it, with `hostErrno` as
// its cause (none for 0, which is no failure): what helpers below the DOS calls return, whose
// callers read the cause again as their own call (a write, an entry made) when they report it.
DosStatus statusOfErrno(int hostErrno);

// The errno behind `status`; 0 when no Linux call failed.
int errnoOf(const DosStatus& status);

}  // namespace host
