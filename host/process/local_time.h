#pragma once
// The local time of the host, as DOS's get date and time (2Ah, 2Ch) would give it.
#include <ctime>

namespace host {

// `moment` in the host's local time zone; all zero when it cannot be converted.
std::tm localTimeOf(std::time_t moment);

}  // namespace host
