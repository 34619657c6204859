// Reading any bytes as a number fails with 6 or 13 or gives a finite value, and the run's
// counter steps built on it behave accordingly; a plain decimal text built from the same bytes
// reads as the correctly rounded double that the C library gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rt/numeric_value.h"
#include "rt/run_error.h"
#include "support/counter_advance.h"

namespace {

constexpr std::size_t kCharactersLookedAt = 255;

struct Reading {
  bool failed = false;
  std::uint16_t error = 0;
  double value = 0;
};

Reading readingOf(std::string_view text) {
  try {
    return {false, 0, rt::numericValue(text)};
  } catch (const rt::RunError& failure) {
    return {true, failure.number(), 0};
  }
}

bool sameReading(const Reading& a, const Reading& b) {
  return a.failed == b.failed && a.error == b.error && (a.failed || a.value == b.value);
}

void check(bool holds, const char* what, std::string_view text) {
  if (holds) {
    return;
  }
  std::fprintf(stderr, "broken: %s, for the text of %zu bytes:", what, text.size());
  for (const char c : text) {
    std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
  }
  std::fputc('\n', stderr);
  std::abort();
}

bool isLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The part of the text that the reading may look at: leading blanks, the radix prefix and
// 255 characters.
std::string_view lookedAt(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && isLeadingBlank(text[start])) {
    ++start;
  }
  std::size_t prefix = 0;
  if (start < text.size() && text[start] == '&') {
    const bool lettered = start + 1 < text.size() &&
                          std::string_view("HhOo").find(text[start + 1]) != std::string_view::npos;
    prefix = lettered ? 2 : 1;
  }
  return text.substr(0, start + prefix + kCharactersLookedAt);
}

// The three-digit form for 0 to 999, written independently of the counter's own steps.
std::string threeDigits(long value) {
  char text[8];
  std::snprintf(text, sizeof text, "%03ld", value);
  return text;
}

void checkCounter(std::string_view text, const Reading& reading) {
  const auto [next, error] = testing_support::advanceCounter(text);
  if (reading.failed) {
    check(error == reading.error, "the counter fails as the reading does", text);
    return;
  }
  // The reading succeeded: what is left is the rounding (half to even) and the addition.
  const double rounded = std::nearbyint(reading.value);
  const bool fits = rounded >= -32768 && rounded <= 32766;
  check(fits == (error == 0), "the counter fails exactly outside the 16-bit range", text);
  if (!fits) {
    check(error == rt::error::overflow, "a counter out of range overflows", text);
    return;
  }
  const long counter = static_cast<long>(rounded) + 1;
  if (counter >= 0) {
    check(next == threeDigits(counter > 999 ? 0 : counter), "three digits", text);
    return;
  }
  const std::string digits = std::to_string(-counter);
  check(next == (counter > -10 ? "0-" : "-") + digits, "a negative counter", text);
}

void checkArbitraryText(std::string_view text) {
  const Reading reading = readingOf(text);
  check(!reading.failed || reading.error == rt::error::overflow ||
            reading.error == rt::error::typeMismatch,
        "only overflow or type mismatch", text);
  check(reading.failed || std::isfinite(reading.value), "a finite value", text);
  check(sameReading(readingOf(" \t\n" + std::string(text)), reading), "leading blanks", text);
  check(sameReading(readingOf(lookedAt(text)), reading), "no more than 255 characters", text);
  checkCounter(text, reading);
}

// A decimal number in two spellings: the canonical one that the C library reads, and one
// with the freedoms the reading allows (blanks anywhere, any exponent letter, a suffix).
struct TwoSpellings {
  std::string canonical;
  std::string loose;
};

void addCharacter(TwoSpellings& number, char c, FuzzedDataProvider& input) {
  number.canonical += c;
  if (input.ConsumeIntegralInRange(0, 7) == 0) {
    number.loose += " \t\r\n"[input.ConsumeIntegralInRange(0, 3)];
  }
  number.loose += c;
}

TwoSpellings plainDecimal(FuzzedDataProvider& input) {
  TwoSpellings number;
  if (input.ConsumeBool()) {
    addCharacter(number, '-', input);
  }
  const int leadingZeros = input.ConsumeIntegralInRange(0, 3);
  const int digits = input.ConsumeIntegralInRange(1, 18);
  const int point = input.ConsumeIntegralInRange(-1, leadingZeros + digits);
  for (int place = 0; place < leadingZeros + digits; ++place) {
    if (place == point) {
      addCharacter(number, '.', input);
    }
    const bool leading = place < leadingZeros;
    addCharacter(
        number, leading ? '0' : static_cast<char>('0' + input.ConsumeIntegralInRange(0, 9)), input);
  }
  if (point == leadingZeros + digits) {
    addCharacter(number, '.', input);
  }
  if (input.ConsumeBool()) {
    number.canonical += 'e';
    number.loose += "eEdD"[input.ConsumeIntegralInRange(0, 3)];
    const int exponent = input.ConsumeIntegralInRange(-400, 400);
    for (const char c : std::to_string(exponent)) {
      addCharacter(number, c, input);
    }
  }
  number.loose += std::string_view("\0!# x", 5).substr(input.ConsumeIntegralInRange(0, 4), 1);
  return number;
}

void checkAgainstTheCLibrary(FuzzedDataProvider& input) {
  const TwoSpellings number = plainDecimal(input);
  errno = 0;
  const double expected = std::strtod(number.canonical.c_str(), nullptr);
  const bool overflows = errno == ERANGE && std::isinf(expected);
  const Reading reading = readingOf(number.loose);
  if (overflows) {
    check(reading.failed && reading.error == rt::error::overflow, "overflow", number.loose);
    return;
  }
  check(!reading.failed, "a plain decimal reads", number.loose);
  check(reading.value == expected, "the correctly rounded double", number.loose);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkArbitraryText({reinterpret_cast<const char*>(data), size});
  FuzzedDataProvider input(data, size);
  checkAgainstTheCLibrary(input);
  return 0;
}
