#include "rt/numeric_value.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <system_error>

#include "rt/run_error.h"

namespace rt {
namespace {

constexpr std::size_t kCharactersLookedAt = 255;
constexpr int kSignificantDigits = 18;
// An exponent is counted no further: past this every number is out of range either way,
// and the sums with it stay far from overflowing.
constexpr int kExponentCap = 100000;

constexpr std::uint64_t kLargestPattern = 0xFFFFFFFF;
constexpr std::int64_t kSmallestLong = -2147483648LL;
constexpr std::int64_t kLargestLong = 2147483647LL;
constexpr std::int64_t kSmallestInteger = -32768;
constexpr std::int64_t kLargestInteger = 32767;
constexpr std::int64_t kLargestWord = 0xFFFF;

bool isLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isIgnoredInNumber(char c) { return isLeadingBlank(c) || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSign(char c) { return c == '+' || c == '-'; }
bool isExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
bool isTypeSuffix(char c) { return c == '%' || c == '&'; }

// Hands out the characters that are looked at, one by one. Past them it gives NUL, which no
// rule tells apart from the end of the text: both end a number and neither is a suffix.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text.substr(0, kCharactersLookedAt)) {}

  [[nodiscard]] char peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }
  void advance() { ++position_; }
  void skipIgnored() {
    while (position_ < text_.size() && isIgnoredInNumber(text_[position_])) {
      ++position_;
    }
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

int digitValue(char c, unsigned radix) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  }
  return value < static_cast<int>(radix) ? value : -1;
}

// 0 to 65535 is a 16-bit pattern, anything else a 32-bit one.
std::int64_t twosComplementReading(std::int64_t value) {
  if (value >= 0 && value <= kLargestWord) {
    return value > kLargestInteger ? value - (kLargestWord + 1) : value;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The radix that the letter after the "&" chooses, the letter taken off: "H" hexadecimal,
// "O" or none octal.
unsigned takeRadix(std::string_view& number) {
  if (number.empty()) {
    return 8;
  }
  const char kind = number.front();
  if (kind == 'H' || kind == 'h') {
    number.remove_prefix(1);
    return 16;
  }
  if (kind == 'O' || kind == 'o') {
    number.remove_prefix(1);
  }
  return 8;
}

// A hexadecimal or octal number; the text starts right after the "&".
double radixValue(std::string_view afterAmpersand) {
  std::string_view number = afterAmpersand;
  const unsigned radix = takeRadix(number);
  Reader reader(number);
  const bool negative = reader.peek() == '-';
  if (isSign(reader.peek())) {
    reader.advance();
  }
  std::uint64_t magnitude = 0;
  bool anyDigit = false;
  for (int digit = digitValue(reader.peek(), radix); digit >= 0;
       digit = digitValue(reader.peek(), radix)) {
    reader.advance();
    anyDigit = true;
    magnitude = magnitude * radix + static_cast<unsigned>(digit);
    if (magnitude > kLargestPattern) {
      raiseError(isTypeSuffix(reader.peek()) ? error::typeMismatch : error::overflow);
    }
  }
  const auto signedValue = static_cast<std::int64_t>(magnitude);
  const std::int64_t value = negative ? -signedValue : signedValue;
  const char next = reader.peek();
  if (next == '&') {
    if (!anyDigit || value < kSmallestLong || value > kLargestLong) {
      raiseError(error::typeMismatch);
    }
    return static_cast<double>(value);
  }
  if (next == '%' && (!anyDigit || value < kSmallestInteger || value > kLargestWord)) {
    raiseError(error::typeMismatch);
  }
  return static_cast<double>(twosComplementReading(value));
}

struct DecimalNumber {
  bool negative = false;
  bool anyDigit = false;
  bool point = false;
  bool exponentLetter = false;
  std::uint64_t digits = 0;  // the first significant digits
  int powerOfTen = 0;        // from the point, the dropped digits and the exponent
  char suffix = '\0';
};

void readDigits(Reader& reader, DecimalNumber& number) {
  int significant = 0;
  for (;; reader.advance()) {
    reader.skipIgnored();
    const char c = reader.peek();
    if (c == '.' && !number.point) {
      number.point = true;
      continue;
    }
    if (!isDigit(c)) {
      return;
    }
    number.anyDigit = true;
    if (c == '0' && significant == 0) {
      number.powerOfTen -= number.point ? 1 : 0;
      continue;
    }
    if (significant < kSignificantDigits) {
      number.digits = number.digits * 10 + static_cast<unsigned>(c - '0');
      ++significant;
      number.powerOfTen -= number.point ? 1 : 0;
      continue;
    }
    // Dropped, but before the point it still counts a place.
    number.powerOfTen += number.point ? 0 : 1;
  }
}

// The reader stands on the exponent letter.
int readExponent(Reader& reader) {
  reader.advance();
  reader.skipIgnored();
  const bool negative = reader.peek() == '-';
  if (isSign(reader.peek())) {
    reader.advance();
  }
  int exponent = 0;
  for (;; reader.advance()) {
    reader.skipIgnored();
    const char c = reader.peek();
    if (!isDigit(c)) {
      break;
    }
    exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
  }
  return negative ? -exponent : exponent;
}

DecimalNumber readDecimal(std::string_view text) {
  Reader reader(text);
  DecimalNumber number;
  reader.skipIgnored();
  number.negative = reader.peek() == '-';
  if (isSign(reader.peek())) {
    reader.advance();
  }
  readDigits(reader, number);
  if (isExponentLetter(reader.peek())) {
    number.exponentLetter = true;
    number.powerOfTen += readExponent(reader);
  }
  reader.skipIgnored();
  number.suffix = reader.peek();
  return number;
}

void checkSuffix(const DecimalNumber& number, double value) {
  const bool integerForm = number.anyDigit && !number.point && !number.exponentLetter;
  const auto within = [value](std::int64_t smallest, std::int64_t largest) {
    return value >= static_cast<double>(smallest) && value <= static_cast<double>(largest);
  };
  if (number.suffix == '%' && !(integerForm && within(kSmallestInteger, kLargestInteger))) {
    raiseError(error::typeMismatch);
  }
  if (number.suffix == '&' && !(integerForm && within(kSmallestLong, kLargestLong))) {
    raiseError(error::typeMismatch);
  }
}

// `digits` * 10^`powerOfTen` as the nearest double (ties to even), by the standard library's
// exactly rounded reading of the same number written out plainly. A magnitude too small gives
// a denormal or zero; one that rounds beyond the largest double raises error 6.
double nearestDouble(std::uint64_t digits, int powerOfTen) {
  if (digits == 0) {
    return 0.0;  // whatever the power: the common case of a text without a number
  }
  // Room for any count, the "e" and any exponent with its sign.
  constexpr std::size_t kDigitsRoom = std::numeric_limits<std::uint64_t>::digits10 + 1;
  constexpr std::size_t kExponentRoom = std::numeric_limits<int>::digits10 + 2;
  char text[kDigitsRoom + 1 + kExponentRoom];
  char* end = std::to_chars(text, text + kDigitsRoom, digits).ptr;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, powerOfTen).ptr;
  double value = 0;
  if (std::from_chars(text, end, value, std::chars_format::scientific).ec == std::errc{}) {
    return value;
  }
  // Out of range: with fewer than 19 digits, a large power is beyond the largest double and a
  // small one below half the smallest denormal.
  if (powerOfTen > 0) {
    raiseError(error::overflow);
  }
  return 0.0;
}

double decimalValue(std::string_view text) {
  const DecimalNumber number = readDecimal(text);
  const double magnitude = nearestDouble(number.digits, number.powerOfTen);
  // Zero is read without a sign.
  const double value = number.negative && magnitude != 0.0 ? -magnitude : magnitude;
  checkSuffix(number, value);
  return value;
}

}  // namespace

double numericValue(std::string_view text) {
  const auto start = std::find_if_not(text.begin(), text.end(), isLeadingBlank);
  text.remove_prefix(static_cast<std::size_t>(start - text.begin()));
  if (!text.empty() && text.front() == '&') {
    return radixValue(text.substr(1));
  }
  return decimalValue(text);
}

}  // namespace rt
