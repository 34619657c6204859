#pragma once
// The command interpreter carried out inside the program, on the program's own drives and
// screen, for the interpreter path that names the one bundled with it: a drive or directory a
// command selects is then simply the program's, and no process is started.
#include <string_view>

namespace rt {

class BuiltInInterpreter {
 public:
  BuiltInInterpreter() = default;
  BuiltInInterpreter(const BuiltInInterpreter&) = delete;
  BuiltInInterpreter& operator=(const BuiltInInterpreter&) = delete;
  virtual ~BuiltInInterpreter() = default;

  // Carries out the command text as the interpreter's "/C" does, or with an empty text its
  // prompt until EXIT. What the command does or fails to do it reports in its own words on the
  // console; nothing is raised.
  virtual void run(std::string_view commandText) = 0;
};

}  // namespace rt
