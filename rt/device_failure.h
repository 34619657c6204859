#pragma once
// Device failures (what DOS would hand to its critical-error handler) as run errors, so that
// a drive that is not ready never leaves the program waiting in DOS.
#include <cstdint>

#include "host/dos/dos.h"

namespace rt {

// Whether this DOS keeps the extended error of the last failed call: version 3 and later.
bool keepsExtendedErrors(host::Dos& dos);

// The extended error of the last failed call (function 59h), or 0 under DOS 2, which keeps
// none.
std::uint16_t extendedErrorOf(host::Dos& dos);

// A sharing or lock violation: the file is someone else's at the moment, which is a
// "Permission denied" rather than a fault of the path or the disk.
bool isSharingViolation(std::uint16_t extendedError);

// The error number for the critical error in `status`; `extendedError` tells a sharing or
// lock violation from other failures. Only meaningful when `status.critical` is set.
std::uint16_t deviceFailureError(const host::DosStatus& status, std::uint16_t extendedError);

// Raises the error of a critical error in `status`; returns when there is none.
void raiseOnDeviceFailure(host::Dos& dos, const host::DosStatus& status);

}  // namespace rt
