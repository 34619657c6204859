#pragma once
// The counter's advance as the program takes it: the run's own counter steps over an old
// counter text (run/counter_advance.h, as --check takes them), in a frame of their own with no
// files, so that whatever fails gives its number.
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
