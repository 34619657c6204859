/*
 * Finds a cursor position in terminal input by matching a terminfo-style form against the reply at
 * each successive start, so that bytes before the report are skipped. The first complete match
 * wins and is returned counting from one.
 */
#include "host/terminal/cursor_report.h"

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

// Matches from the start of reply and ignores whatever follows the form. A mismatch returns with
// complete still false, which lets the caller try the next start.
Match matchAt(std::string_view form, std::string_view reply) {
  Match match;
  std::size_t at = 0;
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form[i] != '%') {
      if (at >= reply.size() || reply[at] != form[i]) {
        return match;
      }
      ++at;
      continue;
    }
    if (++i >= form.size()) {
      match.unsupported = true;
      return match;
    }
    switch (form[i]) {
      case 'i':
        match.countsFromOne = true;
        break;
      case '%':
        if (at >= reply.size() || reply[at] != '%') {
          return match;
        }
        ++at;
        break;
      case 'd': {
        int value = 0;
        int digits = 0;
        // Five digits keep value at 99999 or less; a sixth stays unread and must match what the
        // form has next.
        while (at < reply.size() && isDigit(reply[at]) && digits < kMaxDigits) {
          value = value * 10 + (reply[at] - '0');
          ++at;
          ++digits;
        }
        if (digits == 0) {
          return match;
        }
        match.numbers.push_back(value);
        break;
      }
      default:
        match.unsupported = true;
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
