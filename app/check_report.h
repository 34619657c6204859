#pragma once
// What --check says and the exit code it ends with: one line per check, and the code of the
// first outcome that would end a run (a packet that keeps its name lets the run go on, so a
// later end outranks it).
#include <cstdio>
#include <string>
#include <string_view>

#include "rt/error_trap.h"

namespace app {

// The run would stop here with this code; the check stops too.
struct CheckEnds {
  rt::ExitCode code;
};

class CheckReport {
 public:
  explicit CheckReport(std::FILE* out) : out_(out) {}

  void line(std::string_view text);
  // A line, and the end of the check with the run's code.
  [[noreturn]] void end(std::string_view text, rt::ExitCode code);
  // The run would go on but end with this code.
  void endsWith(rt::ExitCode code) { code_ = code; }
  // The same, unless an earlier check has said how the run ends already.
  void endsWithUnlessSaid(rt::ExitCode code) {
    if (code_ == rt::ExitCode::normal) {
      code_ = code;
    }
  }
  // The closing line; the code a run would give.
  int finish();

 private:
  std::FILE* out_;
  rt::ExitCode code_ = rt::ExitCode::normal;
};

// "error 62 (Input past end of file)"
std::string errorText(std::uint16_t number);

}  // namespace app
