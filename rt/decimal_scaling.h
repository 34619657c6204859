#pragma once
// A decimal number of up to 18 digits times a power of ten, as the nearest double.
#include <cstdint>

namespace rt {

// `digits` * 10^`powerOfTen`, rounded to the nearest double (ties to even). The scaling is
// done in extended precision with a table of powers of ten; where that product lies too close
// to the halfway point between two doubles to tell the side, exact integer arithmetic decides.
// Raises error 6 when the magnitude rounds beyond the largest double; a magnitude too small
// gives a denormal or zero. `digits` must be below 10^18.
double scaleDecimal(std::uint64_t digits, int powerOfTen);

}  // namespace rt
