#pragma once
// The first parallel printer, LPT1, as the run sees it: text goes in, and the printer is
// closed at the end of the run. Whatever BRIXSEL_LPT1 names:
//   a path     a file (appended to) or a device, such as /dev/usb/lp0 (Windows: LPT1, or a
//              printer share \\server\printer)
//   |command   a command to pipe into, such as "|lp" (Windows: run by cmd /c)
//   unset      there is no printer, and what is sent to it goes nowhere
//
// A printer must never stop the run: when it cannot be opened, or fails, it is dropped for the
// rest of the run, and text that it cannot take at once is dropped rather than waited for.
#include <string_view>

namespace host {

class Printer {
 public:
  static constexpr const char* environmentVariable = "BRIXSEL_LPT1";

  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  virtual ~Printer() = default;

  virtual void print(std::string_view bytes) noexcept = 0;
  // Closes the printer; a command piped into is given a short while to finish its work.
  virtual void close() noexcept = 0;
};

}  // namespace host
