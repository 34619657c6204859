/*
 * Checks how text becomes a number, how that number is rounded to sixteen bits and turned back
 * into text, and how these steps combine to advance a counter. Errors arrive as thrown RunErrors;
 * outcomeOf() turns them into plain numbers, so that a table row can hold an expected value or an
 * expected error. The reading tests pass their rows through expectReadings(). The counter test
 * runs the whole advance first and then, for a row that should fail, repeats the operations singly
 * to show which of them raised the error.
 */
#include "rt/numeric_value.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "rt/int16.h"
#include "rt/number_text.h"
#include "rt/run_error.h"
#include "support/counter_advance.h"

namespace {

constexpr std::uint16_t kOverflow = rt::error::overflow;
constexpr std::uint16_t kTypeMismatch = rt::error::typeMismatch;

// What an operation gave: a result, or the number of the error it raised.
template <typename Result>
struct Outcome {
  // Value-initialised, so a failed operation leaves zero here. The rounding test relies on it: its
  // overflow rows expect 0 as the result.
  Result result{};
  std::uint16_t error = 0;
};

// Calls the operation once, inside the try, and takes the result type from the call itself. An
// exception other than RunError passes through and fails the test that made the call.
template <typename Operation>
auto outcomeOf(Operation operation) -> Outcome<decltype(operation())> {
  try {
    return {operation(), 0};
  } catch (const rt::RunError& failure) {
    return {{}, failure.number()};
  }
}

Outcome<double> read(std::string_view text) {
  return outcomeOf([text] { return rt::numericValue(text); });
}

// For a row with an error the value is a placeholder that is not compared.
struct ValueCase {
  std::string text;
  double value;
  std::uint16_t error = 0;
};

void expectReadings(const std::vector<ValueCase>& cases) {
  for (const auto& [text, value, error] : cases) {
    SCOPED_TRACE("text \"" + text + "\"");
    const auto outcome = read(text);
    // Checked for successful rows too, where the expected number is 0, so an unexpected error
    // cannot pass as a value of zero.
    EXPECT_EQ(outcome.error, error);
    if (error == 0) {
      // An exact comparison with no tolerance, since the precision rows tell neighbouring doubles
      // apart. It does not tell -0 from 0, as the two compare equal.
      EXPECT_EQ(outcome.result, value);
    }
  }
}

const double kSmallestDenormal = std::numeric_limits<double>::denorm_min();

// Blanks, tabs and line ends between the characters are skipped, so "1 e - 2" is 0.01. Reading
// ends at the first character that cannot continue the number and keeps what came before: "1.5.3"
// gives 1.5, "1e2e3" gives 100, and "--5" gives 0 because no digit was reached. D marks an
// exponent just as E does.
TEST(NumericValue, ReadsDecimalNumbers) {
  expectReadings({
      {"", 0},         {"abc", 0},      {"-", 0},           {".", 0},           {"E5", 0},
      {"12", 12},      {" \t\n12", 12}, {"\r12", 12},       {"+7", 7},          {"--5", 0},
      {"1 000", 1000}, {"- 5", -5},     {"1\r\n2\t3", 123}, {"1+5", 1},         {"12abc", 12},
      {"1,000", 1},    {"1.5.3", 1.5},  {".5", 0.5},        {"0.0025", 0.0025}, {"1e3", 1000},
      {"1E-2", 0.01},  {"1d2", 100},    {"1D+2", 100},      {"1 e - 2", 0.01},  {"12E", 12},
      {"12e-", 12},    {"1e2e3", 100},  {"1e2.5", 100},     {"12!", 12},        {"1.5#", 1.5},
      {"0e99999", 0},  {"-0", 0},
  });
}

// A % demands a whole number in sixteen bits, an & one in thirty-two. The spelling counts as well
// as the value: "12.%" and "1e2%" are refused for their point and exponent although 12 and 100
// would fit. A sign or nothing before the suffix is an error, while a bare "-" reads as 0.
TEST(NumericValue, DecimalSuffixesFitTheNumber) {
  expectReadings({
      {"12%", 12},
      {"12 %", 12},
      {"32767%", 32767},
      {"-32768%", -32768},
      {"32768%", 0, kTypeMismatch},
      {"-32769%", 0, kTypeMismatch},
      {"12.5%", 0, kTypeMismatch},
      {"12.%", 0, kTypeMismatch},
      {"1e2%", 0, kTypeMismatch},
      {"%", 0, kTypeMismatch},
      {"-%", 0, kTypeMismatch},
      {"2147483647&", 2147483647},
      {"-2147483648&", -2147483648.0},
      {"2147483648&", 0, kTypeMismatch},
      {"1.0&", 0, kTypeMismatch},
      {"1e2&", 0, kTypeMismatch},
      {"-&", 0, kTypeMismatch},
  });
}

// Too large a number raises an error, but too small a one quietly becomes 0. Of the 23 digits in
// "12345678901234567890123" the first 18 are kept, and the five dropped ones still multiply the
// result by 10^5.
TEST(NumericValue, DecimalRangeAndPrecision) {
  expectReadings({
      {"1e308", 1e308},
      {"1.7976931348623157e308", DBL_MAX},
      // The overflow threshold is halfway between the largest double and 2^1024.
      {"1.79769313486231580e308", DBL_MAX},
      {"1.79769313486231581e308", 0, kOverflow},
      {"1e400", 0, kOverflow},
      {"-1e400", 0, kOverflow},
      {"1e99999999999999999999", 0, kOverflow},
      {"1e-99999999999999999999", 0},
      {"1e-400", 0},
      {"4.9406564584124654e-324", kSmallestDenormal},
      {"2.2250738585072009e-308", DBL_MIN - kSmallestDenormal},
      // Half the smallest denormal is 2.470328229206232720882...e-324.
      {"2.4703282292062327e-324", 0},
      {"2.4703282292062328e-324", kSmallestDenormal},
      // Digits after the 18th are dropped, not rounded: ...272e-324 and ...580e308 are read.
      {"2.470328229206232721e-324", 0},
      {"1.797693134862315808e308", DBL_MAX},
      // Dropped digits before the point still count their places; leading zeros count none.
      {"12345678901234567890123", 1.2345678901234567e22},
      {"0000000000000000000000032767%", 32767},
      {"0.000000000000000000000012345", 1.2345e-23},
      // Exactly halfway between two doubles: to the even one.
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      // Short texts that scaling in extended precision alone would round the wrong way.
      {"13767e37", 1.3767e41},
      {"3594904e-35", 3.594904e-29},
      {"4003553303647e-28", 4.003553303647e-16},
  });
}

// Without a sign, values up to FFFF are read as signed sixteen-bit numbers and larger ones as
// signed thirty-two-bit numbers: 8000 is -32768, 10000 is 65536, FFFFFFFF is -1. After a minus the
// sixteen-bit reading does not apply, so -FFFF is -65535, and -FFFFFFFF is the negative of -1,
// which is 1. A prefix without a letter means octal, so "&18" stops before the 8.
TEST(NumericValue, ReadsHexadecimalAndOctalNumbers) {
  expectReadings({
      {"&H10", 16},
      {"&h1f", 31},
      {"  &H10", 16},
      {"&H+10", 16},
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&HFFFF", -1},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0},
      {"&H00000000FFFFFFFF", -1},
      {"&H-1", -1},
      {"&H-FFFF", -65535},
      {"&H-FFFFFFFF", 1},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&-7", -7},
      {"&O37777777777", -1},
      {"&H", 0},
      {"&", 0},
      {"&HG", 0},
      {"&H 10", 0},
      {"&H10 %", 16},
  });
}

// The suffix changes how the digits are read: FFFF is 65535 with & but -1 with %. In
// "&H100000000%" the ninth digit passes the limit and the % comes next, giving a type mismatch;
// one more zero puts a digit there instead, giving an overflow.
TEST(NumericValue, HexadecimalOverflowAndSuffixes) {
  expectReadings({
      {"&H100000000", 0, kOverflow},
      {"&H-100000000", 0, kOverflow},
      {"&O40000000000", 0, kOverflow},
      {"&H100000000%", 0, kTypeMismatch},
      {"&H100000000&", 0, kTypeMismatch},
      // Reading stops at the digit that passes 2^32 - 1: the character after it decides.
      {"&H1000000000%", 0, kOverflow},
      {"&HFFFF&", 65535},
      {"&H7FFFFFFF&", 2147483647},
      {"&H80000000&", 0, kTypeMismatch},
      {"&H-80000000&", -2147483648.0},
      {"&H-80000001&", 0, kTypeMismatch},
      {"&H&", 0, kTypeMismatch},
      {"&&", 0, kTypeMismatch},
      {"&HFFFF%", -1},
      {"&H-8000%", -32768},
      {"&H10000%", 0, kTypeMismatch},
      {"&H-8001%", 0, kTypeMismatch},
      {"&H%", 0, kTypeMismatch},
      {"&H-%", 0, kTypeMismatch},
  });
}

// Blanks inside the number use up the limit: with 253 of them the "2" is character 255 and counts,
// with 254 it is out of reach. A % at place 256 goes unseen too, or 1e254 would be a type
// mismatch.
TEST(NumericValue, LooksAtNoMoreThan255Characters) {
  const std::string zeros(254, '0');
  expectReadings({
      {"1" + zeros, 1e254},
      {"1" + zeros + "0", 1e254},
      {"1" + zeros + "%", 1e254},
      {"1" + std::string(253, ' ') + "2", 12},
      {"1" + std::string(254, ' ') + "2", 1},
      // Leading blanks are not counted, and neither is the prefix of a radix number.
      {std::string(300, ' ') + "12", 12},
      {"&H" + zeros + "1", 1},
      {"&H" + zeros + "01", 0},
      {"&O" + zeros + "7", 7},
      {"&" + zeros + "7", 7},
      {"&" + zeros + "07", 0},
  });
}

// The first two views end inside a longer literal, so a reader that ran on to the terminator would
// give 123 and 31. The strings with a NUL need their explicit length, or they would be cut at it.
TEST(NumericValue, TheTextEndsWhereItsBytesEnd) {
  EXPECT_EQ(rt::numericValue(std::string_view("123", 2)), 12);
  EXPECT_EQ(rt::numericValue(std::string_view("&H1F", 3)), 1);
  EXPECT_EQ(rt::numericValue(std::string("12\0%", 4)), 12);
  EXPECT_EQ(rt::numericValue(std::string("&H1\0&", 5)), 1);
}

// The limits differ because a half goes to the even neighbour: 32767.5 would become 32768 and
// overflows, while -32768.5 becomes -32768 and fits. 0.49999999999999994 catches rounding done by
// adding 0.5, since that sum is already 1 in a double.
TEST(RoundToInteger, RoundsHalfToEvenWithinSixteenBits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::int16_t rounded;
    std::uint16_t error;
  } cases[] = {
      {0.5, 0, 0},
      {1.5, 2, 0},
      {2.5, 2, 0},
      {3.5, 4, 0},
      {-0.5, 0, 0},
      {-1.5, -2, 0},
      {-2.5, -2, 0},
      {0.49999999999999994, 0, 0},
      {2.5000000000000004, 3, 0},
      {kSmallestDenormal, 0, 0},
      {32766.5, 32766, 0},
      {32767.4, 32767, 0},
      {32767.5, 0, kOverflow},
      {-32768.5, -32768, 0},
      {-32768.500000000004, 0, kOverflow},
      {1e300, 0, kOverflow},
      {infinity, 0, kOverflow},
      {-infinity, 0, kOverflow},
      {nan, 0, kOverflow},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.value);
    const auto outcome = outcomeOf([&row] { return rt::roundToInteger(row.value); });
    EXPECT_EQ(outcome.error, row.error);
    EXPECT_EQ(outcome.result, row.rounded);
  }
}

// A number that is not negative gets a blank where the minus would stand.
TEST(DecimalText, SignPositionThenDigits) {
  EXPECT_EQ(rt::decimalText(0), " 0");
  EXPECT_EQ(rt::decimalText(7), " 7");
  EXPECT_EQ(rt::decimalText(-4), "-4");
  EXPECT_EQ(rt::decimalText(32767), " 32767");
  EXPECT_EQ(rt::decimalText(-32768), "-32768");
}

// Just the space character is a blank here: a tab stays and also shields the spaces behind it.
TEST(StripBlanks, RemovesOnlyBlanksAtTheirEnd) {
  EXPECT_EQ(rt::stripLeadingBlanks("  a b  "), "a b  ");
  EXPECT_EQ(rt::stripTrailingBlanks("  a b  "), "  a b");
  EXPECT_EQ(rt::stripLeadingBlanks(" \t7 "), "\t7 ");
  EXPECT_EQ(rt::stripTrailingBlanks(" 7\t "), " 7\t");
  EXPECT_EQ(rt::stripLeadingBlanks("   "), "");
  EXPECT_EQ(rt::stripTrailingBlanks("   "), "");
  EXPECT_EQ(rt::stripLeadingBlanks(""), "");
  EXPECT_EQ(rt::stripTrailingBlanks(""), "");
}

// Which operation of the counter's advance raises the error.
enum class Failing { none, reading, rounding, increment };

struct CounterCase {
  std::string oldText;
  std::string newText;
  std::uint16_t error = 0;
  Failing failing = Failing::none;
};

// Runs the operations one by one up to the one that should fail.
void expectFailureAt(const CounterCase& row) {
  const auto reading = read(row.oldText);
  if (row.failing == Failing::reading) {
    EXPECT_EQ(reading.error, row.error);
    return;
  }
  // Each earlier operation has to succeed, because its result is the operand of the next one.
  ASSERT_EQ(reading.error, 0);
  const auto rounding = outcomeOf([&] { return rt::roundToInteger(reading.result); });
  if (row.failing == Failing::rounding) {
    EXPECT_EQ(rounding.error, row.error);
    return;
  }
  ASSERT_EQ(rounding.error, 0);
  const auto increment = outcomeOf([&] { return rt::checkedAdd(rounding.result, 1); });
  EXPECT_EQ(increment.error, row.error);
}

// The old text is read, rounded and raised by one: "1.5" becomes 2, then "003". Short results are
// filled with zeros on the left even before a minus, so "-5" gives "0-4". A result above 999 gives
// "000", while "-32767" keeps its full length.
TEST(CounterStep, AdvancesEveryKindOfOldText) {
  const std::vector<CounterCase> rows = {
      {"000", "001"},
      {"041", "042"},
      {"099", "100"},
      {"998", "999"},
      {"999", "000"},
      {"", "001"},
      {"abc", "001"},
      {"12", "013"},
      {" 7", "008"},
      {"7 ", "008"},
      {"\t7", "008"},
      {"12abc", "013"},
      {"1,000", "002"},
      {"1 000", "000"},
      {"1.5", "003"},
      {"2.5", "003"},
      {"0.5", "001"},
      {"-0.5", "001"},
      {"-1", "000"},
      {"-5", "0-4"},
      {"-100", "-99"},
      {"1e3", "000"},
      {"1D2", "101"},
      {"12E", "013"},
      {"12%", "013"},
      {"&H10", "017"},
      {"&O17", "016"},
      {"&17", "016"},
      {"&HFFFF", "000"},
      {"&H", "001"},
      {"-32768", "-32767"},
      // The last value that still advances: an overflow test one step early fails here.
      {"32766", "000"},
      {"32766.4", "000"},
      {"32767", "", kOverflow, Failing::increment},
      {"1e5", "", kOverflow, Failing::rounding},
      {"32767.5", "", kOverflow, Failing::rounding},
      {"1e400", "", kOverflow, Failing::reading},
      {"12.5%", "", kTypeMismatch, Failing::reading},
      {"1e2%", "", kTypeMismatch, Failing::reading},
      {"%", "", kTypeMismatch, Failing::reading},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("old text \"" + row.oldText + "\"");
    const auto outcome = testing_support::advanceCounter(row.oldText);
    EXPECT_EQ(outcome.error, row.error);
    // Compared for failing rows too, which expect an empty new text.
    EXPECT_EQ(outcome.newText, row.newText);
    if (row.failing != Failing::none) {
      expectFailureAt(row);
    }
  }
}

}  // namespace
