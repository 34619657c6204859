#pragma once
// The run's 16-bit signed arithmetic: every addition is tested for overflow.
#include <cstdint>

#include "rt/run_error.h"

namespace rt {

inline std::int16_t checkedAdd(std::int16_t a, std::int16_t b) {
  const int sum = a + b;
  if (sum > INT16_MAX || sum < INT16_MIN) {
    raiseError(error::overflow);
  }
  return static_cast<std::int16_t>(sum);
}

}  // namespace rt
