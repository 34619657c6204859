#pragma once
// The Windows errors as a DOS caller reads them. Windows kept DOS's numbering for the errors
// both have, so most map onto themselves.
#include <windows.h>

#include "host/dos/dos_condition.h"

namespace host {

// `directoryExists` tells a missing file apart from a missing directory on the way, as on
// Linux, whatever Windows said.
DosCondition dosConditionOfWin32(DWORD error, HostCall call, bool directoryExists = true);

}  // namespace host
