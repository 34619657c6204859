#pragma once
// The keyboard on a Linux terminal.
//
// While the watch is on, the terminal's own line discipline does the watching: the terminal
// is put into non-canonical mode without echo and without flow control, with ISIG on and its
// signal characters set to the three keys the run reacts to (Ctrl+C, the break key, raises
// SIGINT; Ctrl+S, the pause key, SIGQUIT; Ctrl+P, the printer-echo key, SIGTSTP). Every other
// special character is switched off, and NOFLSH keeps the line discipline from discarding the
// queued input when it raises a signal. So those three keys are taken out of the input the
// moment they are typed, and every other key stays queued in the terminal, unread, for the
// command interpreter or the wait after a fatal end. The handlers only set one-byte request
// flags; a wait in progress wakes because the handler interrupts it. No descriptor is spent on
// that: the run may be short of them.
#include <signal.h>
#include <termios.h>

#include <cstdint>

#include "host/terminal/key_watch.h"

namespace host {

// The terminal that keys come from: standard input when it is a terminal, else the
// controlling terminal; -1 when there is none (then nothing is watched and no key is awaited).
// Chosen once.
int keyboardTerminalFd();
// What the program found standard input to be, told before the choice so that it is not
// asked again.
void noteInputIsTerminal(bool isTerminal);

class TerminalKeyWatch final : public KeyWatch {
 public:
  // `fd`: the terminal to watch; -1 for none.
  explicit TerminalKeyWatch(int fd);
  ~TerminalKeyWatch() override;

  // The flags are the process's own: the signal handlers know no other.
  [[nodiscard]] KeyRequestFlags& flags() override;
  // Saves the terminal mode and the three signal dispositions found, then sets the watch.
  void start() override;
  // Puts back what start() found.
  void stop() override;
  // Puts back the mode and the handlers of the pause and printer-echo keys; SIGINT keeps the
  // break key's handler.
  void handOver() override;
  // Waits for the next key (read and swallowed, with the rest of its sequence) or a request.
  // A terminal that has hung up ends the pause rather than holding the run for ever.
  void waitForPauseKey() override;

  [[nodiscard]] bool watching() const { return watching_; }

 private:
  void installHandlers();
  void restoreHandlers();

  int fd_;
  bool watching_ = false;
  bool breakHeld_ = false;  // handed over: SIGINT still has the break key's handler
  termios found_{};
  struct sigaction foundBreak_ {};
  struct sigaction foundPause_ {};
  struct sigaction foundEcho_ {};
};

// The watch over keyboardTerminalFd(): the one the program uses.
TerminalKeyWatch& terminalKeyWatch();

// The terminal mode of the watch, made from the mode found.
termios watchMode(const termios& found);

// The services of keyboard.h for a given terminal.
void flushKeyboard(int fd);
std::uint8_t flushAndReadKey(int fd);

}  // namespace host
