/*
 * Reads the lock setting: null or empty text keeps the lock, "none" in upper or lower case turns
 * it off, and anything else throws.
 */
#include "host/dos/lock_setting.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "host/dos/drive_table.h"

namespace host {

bool runLockWantedFrom(const char* value) {
  if (value == nullptr || *value == '\0') {
    return true;
  }
  std::string lower(value);
  // tolower is undefined for negative values, hence the unsigned char parameter.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "none") {
    return false;
  }
  throw StartupError("BRIXSEL_LOCK=" + std::string(value) +
                     " is no lock setting: none, for a file system that has no locks, is the "
                     "only one");
}

}  // namespace host
