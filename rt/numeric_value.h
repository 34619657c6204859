#pragma once
// Reading a text as a number: decimal with an optional exponent, or hexadecimal and octal
// after "&", each with an optional type suffix.
#include <string_view>

namespace rt {

// The value the text reads as; the end of the text ends the number, and only the first 255
// characters of the number are looked at. A text without a number reads as 0. Raises error
// 6 when the number is too large and error 13 when its suffix does not fit it.
double numericValue(std::string_view text);

}  // namespace rt
