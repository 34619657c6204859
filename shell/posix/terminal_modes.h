#pragma once
// The modes the interpreter puts the terminal on standard input in, and what it asks of the
// terminal before it edits lines there.
#include <termios.h>

#include <optional>

#include "host/terminal/posix/terminal_capabilities.h"

namespace shell {

bool terminalEchoesControlKeys();

// The prompt's mode: the keys one by one, without echo; Ctrl+C still the break key, and
// Ctrl+Z the ^Z of DOS rather than a suspend.
termios promptMode(const termios& found);

// The prompt's mode for one read, when no session holds it already; put back however the
// read ends.
class PromptModeForRead {
 public:
  explicit PromptModeForRead(bool held);
  PromptModeForRead(const PromptModeForRead&) = delete;
  PromptModeForRead& operator=(const PromptModeForRead&) = delete;
  ~PromptModeForRead();

 private:
  termios saved_{};
  bool active_ = false;
};

// The terminal without line editing or echo for as long as the object lives: one key is
// read as it is pressed. Put back however the read ends.
class SingleKeyMode {
 public:
  SingleKeyMode();
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;
  ~SingleKeyMode();

 private:
  termios saved_{};
  bool active_ = false;
};

// Lines are edited on a terminal that the interpreter's own output goes to and that can be
// addressed; a dumb one keeps the terminal's own line input.
std::optional<host::TerminalCapabilities> editingTerminal(bool inputIsConsole);

}  // namespace shell
