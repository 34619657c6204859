#pragma once
// The Linux errors as a DOS caller reads them.
#include "host/dos/dos_condition.h"

namespace host {

// `directoryExists` tells ENOENT apart: a missing file in an existing directory is "file not
// found", a missing directory on the way "path not found".
DosCondition dosCondition(int hostErrno, HostCall call, bool directoryExists = true);

}  // namespace host
