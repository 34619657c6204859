#include "host/terminal/cursor_report.h"

#include <optional>
#include <vector>

namespace host {

namespace {

// Larger numbers are no screen position.
constexpr int kMaxDigits = 5;

struct Match {
  bool complete = false;
  bool unsupported = false;
  bool countsFromOne = false;
  std::vector<int> numbers;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Takes `expected` at `at` of the reply, if it is there.
bool takeLiteral(char expected, std::string_view reply, std::size_t& at) {
  if (at >= reply.size() || reply[at] != expected) {
    return false;
  }
  ++at;
  return true;
}

// Takes the number at `at` of the reply, of at most kMaxDigits digits; none without a digit.
std::optional<int> takeNumber(std::string_view reply, std::size_t& at) {
  int value = 0;
  int digits = 0;
  while (at < reply.size() && isDigit(reply[at]) && digits < kMaxDigits) {
    value = value * 10 + (reply[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0) {
    return std::nullopt;
  }
  return value;
}

enum class Step { goOn, mismatch, unsupported };

// One %-directive of the form against the reply at `at`.
Step matchDirective(char directive, std::string_view reply, std::size_t& at, Match& match) {
  switch (directive) {
    case 'i':
      match.countsFromOne = true;
      return Step::goOn;
    case '%':
      return takeLiteral('%', reply, at) ? Step::goOn : Step::mismatch;
    case 'd': {
      const std::optional<int> number = takeNumber(reply, at);
      if (!number) {
        return Step::mismatch;
      }
      match.numbers.push_back(*number);
      return Step::goOn;
    }
    default:
      return Step::unsupported;
  }
}

Match matchAt(std::string_view form, std::string_view reply) {
  Match match;
  std::size_t at = 0;
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form[i] != '%') {
      if (!takeLiteral(form[i], reply, at)) {
        return match;
      }
      continue;
    }
    const Step step =
        ++i < form.size() ? matchDirective(form[i], reply, at, match) : Step::unsupported;
    if (step != Step::goOn) {
      match.unsupported = step == Step::unsupported;
      return match;
    }
  }
  match.complete = match.numbers.size() == 2;
  return match;
}

}  // namespace

std::optional<ScreenPosition> parseCursorReport(std::string_view form, std::string_view reply) {
  if (form.empty()) {
    return std::nullopt;
  }
  for (std::size_t start = 0; start < reply.size(); ++start) {
    const Match match = matchAt(form, reply.substr(start));
    // The form itself cannot be handled, so later starts are not tried.
    if (match.unsupported) {
      return std::nullopt;
    }
    if (match.complete) {
      // A reply of 4 and 9 becomes 5 and 10 without %i, but stays 4 and 9 with it.
      const int offset = match.countsFromOne ? 0 : 1;
      return ScreenPosition{match.numbers[0] + offset, match.numbers[1] + offset};
    }
  }
  return std::nullopt;
}

}  // namespace host
