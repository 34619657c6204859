/*
 * Turns the text of the lock wait setting into seconds, or refuses it with a one-line
 * StartupError.
 */
#include "host/dos/lock_wait.h"

#include <charconv>
#include <string>
#include <string_view>

#include "host/dos/drive_table.h"

namespace host {
namespace {

constexpr long kLongestWait = 24 * 60 * 60;

}  // namespace

std::chrono::seconds lockWaitFrom(const char* value) {
  if (value == nullptr) {
    return defaultLockWait;
  }
  const std::string_view text(value);
  long seconds = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text must be the number: "60s" stops early at the s, and an overflow leaves an
  // error. 86400 still passes, 86401 does not.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || seconds < 0 ||
      seconds > kLongestWait) {
    throw StartupError("BRIXSEL_LOCK_WAIT=" + std::string(text) +
                       " is no number of seconds from 0 to " + std::to_string(kLongestWait));
  }
  return std::chrono::seconds(seconds);
}

}  // namespace host
