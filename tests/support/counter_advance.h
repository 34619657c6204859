#pragma once
// The counter's advance as the program takes it: the run's own counter steps over an old
// counter text, in a run frame of their own with no files and no trap, so that whatever fails
// goes to the fatal report with its number.
#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

struct CounterAdvance {
  std::string newText;      // empty when a step failed
  std::uint16_t error = 0;  // the number the failing step raised
};

CounterAdvance advanceCounter(std::string_view oldText);

}  // namespace testing_support
