#include "rt/number_text.h"

#include <charconv>
#include <cmath>

#include "rt/run_error.h"

namespace rt {
namespace {

// Not through the rounding mode of the moment: whoever set it, halfway goes to even.
double roundHalfToEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction < 0.5) {
    return below;
  }
  if (fraction > 0.5) {
    return below + 1;
  }
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1;
}

}  // namespace

std::int16_t roundToInteger(double value) {
  if (!std::isfinite(value)) {
    raiseError(error::overflow);
  }
  const double rounded = roundHalfToEven(value);
  if (rounded < INT16_MIN || rounded > INT16_MAX) {
    raiseError(error::overflow);
  }
  return static_cast<std::int16_t>(rounded);
}

std::string decimalText(std::int16_t value) {
  char digits[8];
  const int magnitude = value < 0 ? -value : value;
  const auto end = std::to_chars(std::begin(digits), std::end(digits), magnitude).ptr;
  // Built in place: GCC 12 at -O3 takes `"-" + std::string(...)` for an overlapping copy.
  std::string text(1, value < 0 ? '-' : ' ');
  text.append(std::begin(digits), end);
  return text;
}

std::string stripLeadingBlanks(std::string_view text) {
  const auto start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string stripTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

}  // namespace rt
