#pragma once
// How long a run waits for another run over the same working directory: BRIXSEL_LOCK_WAIT in
// whole seconds, 60 when unset.
#include <chrono>

namespace host {

inline constexpr std::chrono::seconds defaultLockWait{60};

// `value` is the variable's value, or null when it is unset. Throws StartupError (drive_table.h)
// for anything but a whole number of seconds up to a day.
std::chrono::seconds lockWaitFrom(const char* value);

}  // namespace host
