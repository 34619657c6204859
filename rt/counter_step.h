#pragma once
// The counter's advance from the old counter text to the new one, in one call.
#include <string>
#include <string_view>

namespace rt {

// The old text read as a number, rounded, plus one, back to 0 past 999, and written with
// leading zeros to three characters where it is shorter. The run takes these operations one
// step at a time; this is the same road as one function. Raises error 6 or 13 as the
// conversions and the addition do.
std::string nextCounterText(std::string_view oldText);

}  // namespace rt
