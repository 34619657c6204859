#include "rt/decimal_scaling.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <compare>
#include <cstddef>
#include <limits>
#include <vector>

#include "rt/run_error.h"

namespace rt {
namespace {

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits >= 64,
              "the scaling needs a significand of at least 64 bits");

// Outside these powers no arithmetic is needed: 10^309 is beyond the largest double, and
// 10^18 * 10^-343 lies below half the smallest denormal.
constexpr int kLargestPower = 308;
constexpr int kSmallestPower = -342;

// The compiler rounds every literal to the nearest extended value.
constexpr std::array<Extended, 16> kPowers = {1e0L, 1e1L, 1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,
                                              1e8L, 1e9L, 1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L};
constexpr std::array<Extended, 16> kNegativePowers = {1e-0L,  1e-1L,  1e-2L,  1e-3L, 1e-4L,  1e-5L,
                                                      1e-6L,  1e-7L,  1e-8L,  1e-9L, 1e-10L, 1e-11L,
                                                      1e-12L, 1e-13L, 1e-14L, 1e-15L};
// One factor for each bit of the power divided by 16.
constexpr std::array<Extended, 5> kLargePowers = {1e16L, 1e32L, 1e64L, 1e128L, 1e256L};
constexpr std::array<Extended, 5> kLargeNegativePowers = {1e-16L, 1e-32L, 1e-64L, 1e-128L, 1e-256L};

// At most five table factors and five products take part, each within half a unit in the
// last place of 64 bits: the scaled value is within 2^-60.6 of the exact one, relatively.
// Closer than this to a halfway point, the extended value cannot tell the side.
constexpr Extended kUncertainty = 0x1p-58L;

Extended scaleExtended(std::uint64_t digits, int powerOfTen) {
  const bool negative = powerOfTen < 0;
  const auto& small = negative ? kNegativePowers : kPowers;
  const auto& large = negative ? kLargeNegativePowers : kLargePowers;
  auto remaining = static_cast<unsigned>(negative ? -powerOfTen : powerOfTen);
  Extended product = static_cast<Extended>(digits) * small[remaining % 16];
  remaining /= 16;
  for (std::size_t bit = 0; remaining != 0; ++bit, remaining >>= 1) {
    if ((remaining & 1) != 0) {
      product *= large[bit];
    }
  }
  return product;
}

// A non-negative integer of any size: just enough to compare two products exactly.
class BigUnsigned {
 public:
  explicit BigUnsigned(std::uint64_t value) {
    for (; value != 0; value >>= 32) {
      limbs_.push_back(static_cast<std::uint32_t>(value));
    }
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry));
    }
  }

  void multiplyByPowerOfFive(unsigned exponent) {
    constexpr std::uint32_t kFiveToThe13 = 1220703125;
    for (; exponent >= 13; exponent -= 13) {
      multiply(kFiveToThe13);
    }
    std::uint32_t rest = 1;
    for (; exponent > 0; --exponent) {
      rest *= 5;
    }
    multiply(rest);
  }

  void shiftLeft(unsigned bits) {
    if (limbs_.empty()) {
      return;
    }
    limbs_.insert(limbs_.begin(), bits / 32, 0);
    const unsigned partial = bits % 32;
    if (partial == 0) {
      return;
    }
    std::uint32_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint32_t outgoing = limb >> (32 - partial);
      limb = (limb << partial) | carry;
      carry = outgoing;
    }
    if (carry != 0) {
      limbs_.push_back(carry);
    }
  }

  friend std::strong_ordering operator<=>(const BigUnsigned& a, const BigUnsigned& b) {
    if (a.limbs_.size() != b.limbs_.size()) {
      return a.limbs_.size() <=> b.limbs_.size();
    }
    return std::lexicographical_compare_three_way(a.limbs_.rbegin(), a.limbs_.rend(),
                                                  b.limbs_.rbegin(), b.limbs_.rend());
  }

 private:
  std::vector<std::uint32_t> limbs_;  // least significant first, no zero limb at the top
};

// digits * 10^powerOfTen against significand * 2^binaryExponent.
std::strong_ordering compareExactly(std::uint64_t digits, int powerOfTen, std::uint64_t significand,
                                    int binaryExponent) {
  BigUnsigned decimal(digits);
  BigUnsigned binary(significand);
  if (powerOfTen >= 0) {
    decimal.multiplyByPowerOfFive(static_cast<unsigned>(powerOfTen));
  } else {
    binary.multiplyByPowerOfFive(static_cast<unsigned>(-powerOfTen));
  }
  // What is left on each side is a power of two.
  const int shift = powerOfTen - binaryExponent;
  if (shift >= 0) {
    decimal.shiftLeft(static_cast<unsigned>(shift));
  } else {
    binary.shiftLeft(static_cast<unsigned>(-shift));
  }
  return decimal <=> binary;
}

// The double at or below a positive value, and the point halfway to the next one up, as
// halfwaySignificand * 2^halfwayExponent. Above the largest double the next one up stands
// for 2^1024, so the halfway point there is the overflow threshold.
struct Bracket {
  double lower;
  std::uint64_t halfwaySignificand;
  int halfwayExponent;
  bool lowerIsEven;
};

Bracket bracketOf(Extended value) {
  double lower = DBL_MAX;
  if (value < static_cast<Extended>(DBL_MAX)) {
    lower = static_cast<double>(value);
    if (static_cast<Extended>(lower) > value) {
      lower = std::nextafter(lower, 0.0);
    }
  }
  const int stepExponent =
      lower < DBL_MIN ? DBL_MIN_EXP - DBL_MANT_DIG : std::ilogb(lower) - (DBL_MANT_DIG - 1);
  const auto steps = static_cast<std::uint64_t>(std::ldexp(lower, -stepExponent));
  return {lower, 2 * steps + 1, stepExponent - 1, steps % 2 == 0};
}

}  // namespace

double scaleDecimal(std::uint64_t digits, int powerOfTen) {
  if (digits == 0 || powerOfTen < kSmallestPower) {
    return 0.0;
  }
  if (powerOfTen > kLargestPower) {
    raiseError(error::overflow);
  }
  const Extended product = scaleExtended(digits, powerOfTen);
  const Bracket bracket = bracketOf(product);
  const Extended halfway =
      std::ldexp(static_cast<Extended>(bracket.halfwaySignificand), bracket.halfwayExponent);
  bool roundUp = product > halfway;
  if (std::fabs(product - halfway) <= product * kUncertainty) {
    const auto order =
        compareExactly(digits, powerOfTen, bracket.halfwaySignificand, bracket.halfwayExponent);
    roundUp = order > 0 || (order == 0 && !bracket.lowerIsEven);
  }
  if (!roundUp) {
    return bracket.lower;
  }
  if (bracket.lower == DBL_MAX) {
    raiseError(error::overflow);
  }
  return std::nextafter(bracket.lower, std::numeric_limits<double>::infinity());
}

}  // namespace rt
