#pragma once
// Whether runs over one working directory take turns through the run lock (run_lock_file.h):
// BRIXSEL_LOCK=none turns it off, for file systems that have no locks at all; unset (or empty)
// the lock is taken.
namespace host {

// `value` is the variable's value, or null when it is unset. Throws StartupError (drive_table.h)
// for any other value than none, in any case.
bool runLockWantedFrom(const char* value);

}  // namespace host
