#pragma once
// The counter's advance on its own, for a check of the set-up: the run's very counter steps
// over an old counter text, in a frame of their own that touches no file and prints nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/dos/dos.h"

namespace run {

struct CounterAdvance {
  std::string newText;      // the text a run writes to the counter; empty when a step failed
  std::uint16_t error = 0;  // the number the failing step raised, which a run reports as fatal
};

CounterAdvance advanceCounterText(host::Dos& dos, std::string_view oldText);

// A counter text a run refuses to put into its rename line (error 64, "Bad file name"): the
// batch reader would split the line there or read a redirection.
void refuseTextThatIsNoExtension(std::string_view counterText);

}  // namespace run
