#pragma once
// The terminal as the interactive session found it for as long as the object lives, and the
// prompt's mode again afterwards (ShellIo::lendTerminal): around a program the interpreter
// starts, and around a command that reads the console device itself (COPY CON, "< CON"),
// which then gets the terminal's own line input and echo.
#include <string_view>

#include "shell/shell_io.h"

namespace shell {

class LentTerminal {
 public:
  // `lent` false: nothing is done, for a caller that lends only sometimes.
  explicit LentTerminal(ShellIo& console, bool lent = true) : console_(console), lent_(lent) {
    if (lent_) {
      console_.lendTerminal();
    }
  }
  LentTerminal(const LentTerminal&) = delete;
  LentTerminal& operator=(const LentTerminal&) = delete;
  ~LentTerminal() {
    if (lent_) {
      console_.takeTerminalBack();
    }
  }

 private:
  ShellIo& console_;
  bool lent_;
};

// Whether a command line names the console device CON (with any extension, in any directory)
// as one of its words or as the file its input is redirected from.
bool namesTheConsole(std::string_view command, std::string_view input);

}  // namespace shell
