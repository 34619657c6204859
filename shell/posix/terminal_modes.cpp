/*
 * Switches the terminal on standard input between its found settings and modes that deliver single
 * keys. Each mode class saves the settings in its constructor and restores them in its destructor
 * only if the switch succeeded, so a failed call leaves the terminal alone.
 */
#include "shell/posix/terminal_modes.h"

#include <unistd.h>

namespace shell {

bool terminalEchoesControlKeys() {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) != 0) {
    return false;
  }
  return (settings.c_lflag & ECHO) != 0 && (settings.c_lflag & ECHOCTL) != 0;
}

termios promptMode(const termios& found) {
  termios mode = found;
  // With IEXTEN off, keys such as Ctrl+V reach the reader instead of being taken by the terminal
  // driver.
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  mode.c_lflag |= ISIG;
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  // A read returns as soon as one byte is there, with no timer.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

PromptModeForRead::PromptModeForRead(bool held) {
  if (held || ::tcgetattr(STDIN_FILENO, &saved_) != 0) {
    return;
  }
  const termios mode = promptMode(saved_);
  active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
}

PromptModeForRead::~PromptModeForRead() {
  if (active_) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
}

SingleKeyMode::SingleKeyMode() {
  if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
    return;
  }
  termios raw = saved_;
  // ISIG is left as found, so Ctrl+C can still raise SIGINT here.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

SingleKeyMode::~SingleKeyMode() {
  if (active_) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
}

std::optional<host::TerminalCapabilities> editingTerminal(bool inputIsConsole) {
  if (!inputIsConsole || ::isatty(STDOUT_FILENO) != 1) {
    return std::nullopt;
  }
  auto capabilities = host::loadCapabilities(STDOUT_FILENO);
  if (!capabilities || capabilities->cursorAddress.empty()) {
    return std::nullopt;
  }
  return capabilities;
}

}  // namespace shell
