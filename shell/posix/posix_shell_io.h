#pragma once
// The interpreter's console on the process's standard input and output. Ctrl+C only sets a
// flag (SIGINT handler); waiting for input is interrupted by it.
#include <signal.h>
#include <termios.h>

#include <optional>
#include <string>

#include "host/terminal/terminal_key_decoder.h"
#include "shell/console_io.h"
#include "shell/standard_console_io.h"

namespace shell {

class PosixShellIo final : public StandardConsoleIo {
 public:
  // Whose process the interpreter runs in, which decides what a signal from the terminal is.
  // ownProcess, brixcmd's own: every SIGINT is the break key. program, carrying a command out
  // inside the program: only Ctrl+C typed at the terminal is the break key, and a SIGINT that
  // another process sends ends the program, as it does while a command runs as a child;
  // Ctrl+\ is nobody's, and so is Ctrl+Z when the program runs in a process group of its own
  // (nothing would continue it).
  using Host = ConsoleHost;

  // Installs the signal handlers for the life of the object.
  explicit PosixShellIo(Host host = Host::ownProcess, ConsoleOutput output = {});
  // The same, for a host that has asked once whether standard input is the terminal.
  PosixShellIo(Host host, ConsoleOutput output, bool inputIsConsole);
  PosixShellIo(const PosixShellIo&) = delete;
  PosixShellIo& operator=(const PosixShellIo&) = delete;
  ~PosixShellIo() override;

  // On a terminal one key as it is pressed, without waiting for Enter; otherwise the first
  // character of the next line.
  std::optional<char> readKey() override;
  TimedKey readKeyWithin(std::chrono::milliseconds limit) override;
  // Through the terminal's own capability, when standard output is a terminal that has one.
  void clearScreen() override;
  [[nodiscard]] bool breakPending() const override;
  void clearBreak() override;
  void showBreak() override;

  void startPromptSession() override;
  void endPromptSession() override;
  void lendTerminal() override;
  void takeTerminalBack() override;

 private:
  void writeOutput(std::string_view text) override;
  bool fillBuffer() override;
  std::optional<host::KeyPress> readKeyPress() override;
  // Waits for more input up to `timeout` (null: for as long as it takes).
  bool waitForInput(const timespec* timeout);
  // The bytes of the next key typed, the rest of an escape sequence waited for briefly; none
  // at the end of input or on a break.
  std::optional<std::string> nextKeyBytes();

  // Whether the session holds the terminal in the prompt's mode.
  bool promptModeHeld_ = false;
  termios sessionFound_{};
  // Ctrl+C came while the terminal did not echo: "^C" is ours to show.
  bool breakUnechoed_ = false;
  // Made when a key is first decoded: most sessions (every command of a run) never read a key
  // this way, and the decoder's table of sequences costs more to build than the command.
  std::optional<host::TerminalKeyDecoder> keys_;

  Host host_;
  bool suspendIgnored_ = false;
  // The handlers were in already, or went in to stay for the rest of the run
  // (break_signals.cpp): nothing to take out at the end.
  bool staying_ = false;
  struct sigaction savedInterrupt_ {};
  struct sigaction savedQuit_ {};
  struct sigaction savedSuspend_ {};
};

}  // namespace shell
