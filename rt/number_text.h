#pragma once
// The counter's way between a number and its text: rounding a value to a 16-bit integer,
// writing an integer in decimal, and trimming the blanks around a text.
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// The nearest integer, halfway cases to the even one. Raises error 6 when the result lies
// outside -32768 to 32767, and for an infinite value or NaN.
std::int16_t roundToInteger(double value);

// A blank and the digits for 0 and above, "-" and the digits for a negative value.
std::string decimalText(std::int16_t value);

// Remove the run of blanks (code 32 only) at the start or at the end of the text.
std::string stripLeadingBlanks(std::string_view text);
std::string stripTrailingBlanks(std::string_view text);

}  // namespace rt
