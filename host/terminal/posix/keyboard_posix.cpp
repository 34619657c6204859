#include "host/terminal/posix/keyboard_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>

#include "host/terminal/key_sequence.h"
#include "host/terminal/keyboard.h"
#include "host/terminal/posix/controlling_terminal.h"
#include "host/terminal/posix/termination_signals.h"

namespace host {
namespace {

constexpr cc_t kBreakKey = 0x03;        // Ctrl+C
constexpr cc_t kPauseKey = 0x13;        // Ctrl+S
constexpr cc_t kPrinterEchoKey = 0x10;  // Ctrl+P

KeyRequestFlags keyFlags;

// The terminal the watch is on, for the key wait to know whether the watch is in place.
std::atomic<int> watchedFd{-1};

// The handlers: what the key means, nothing else. A wait in progress is woken by the handler's
// interruption of ppoll().
void onBreakKey(int) { breakKeyTyped(keyFlags); }

void onPauseKey(int) { pauseKeyTyped(keyFlags); }

void onPrinterEchoKey(int) { printerEchoKeyTyped(keyFlags); }

bool requestArrived() { return keyFlags.any() || terminationRequested(); }

// Whether standard input is a terminal, when the program has asked already; -1 when not.
std::atomic<int> toldInputIsTerminal{-1};

int chooseTerminal() {
  const int told = toldInputIsTerminal.load();
  if (told >= 0 ? told == 1 : ::isatty(STDIN_FILENO) == 1) {
    return STDIN_FILENO;
  }
  return openControllingTerminal();
}

void disable(termios& mode, int index) { mode.c_cc[index] = _POSIX_VDISABLE; }

// The mode of the key wait when the watch is not in place: one key at a time, no echo, and
// no character with a meaning of its own, Ctrl+C included.
termios keyWaitMode(const termios& found) {
  termios mode = found;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXANY);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

bool readableNow(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
}

enum class Readiness { key, woken, closed };

// The signals whose handlers a wait must not sleep through. They are held back from the look
// at the flags until the wait begins and let through only inside ppoll(), so that one arriving
// in between interrupts the wait instead of leaving it blind to its request.
class WakingSignalsHeld {
 public:
  WakingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP}) {
      sigaddset(&held, signal);
    }
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  WakingSignalsHeld(const WakingSignalsHeld&) = delete;
  WakingSignalsHeld& operator=(const WakingSignalsHeld&) = delete;
  ~WakingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

  [[nodiscard]] const sigset_t& before() const { return before_; }

 private:
  sigset_t before_{};
};

// Waits until the terminal has a key for us, or until a signal handler has run (or had run
// before the wait and `arrived` says so).
Readiness waitReadable(int fd, bool (*arrived)()) {
  const WakingSignalsHeld held;
  if (arrived()) {
    return Readiness::woken;
  }
  pollfd ready{fd, POLLIN, 0};
  for (;;) {
    const int events = ::ppoll(&ready, 1, nullptr, &held.before());
    if (events < 0) {
      return errno == EINTR ? Readiness::woken : Readiness::closed;
    }
    if ((ready.revents & POLLIN) != 0) {
      return Readiness::key;
    }
    if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      return Readiness::closed;
    }
  }
}

// Reads one key with whatever of its sequence is already there; none when the terminal has
// hung up.
std::optional<std::uint8_t> consumeKey(int fd) {
  std::string key;
  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) {
      endIfTerminationRequested();
      continue;
    }
    if (got <= 0) {
      break;
    }
    key += byte;
    if (keyIsComplete(key) || !readableNow(fd)) {
      break;
    }
  }
  if (key.empty()) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(key.front());
}

// The key wait's mode for as long as it waits, when the watch does not provide one.
class KeyWaitMode {
 public:
  explicit KeyWaitMode(int fd) : fd_(fd) {
    if (watchedFd.load() == fd) {
      ::tcflush(fd, TCIFLUSH);
      return;
    }
    if (::tcgetattr(fd, &found_) != 0) {
      ::tcflush(fd, TCIFLUSH);
      return;
    }
    const termios mode = keyWaitMode(found_);
    set_ = ::tcsetattr(fd, TCSAFLUSH, &mode) == 0;
    if (!set_) {
      ::tcflush(fd, TCIFLUSH);
    }
  }
  KeyWaitMode(const KeyWaitMode&) = delete;
  KeyWaitMode& operator=(const KeyWaitMode&) = delete;
  ~KeyWaitMode() {
    if (set_) {
      ::tcsetattr(fd_, TCSANOW, &found_);
    }
  }

 private:
  int fd_;
  termios found_{};
  bool set_ = false;
};

}  // namespace

void noteInputIsTerminal(bool isTerminal) { toldInputIsTerminal.store(isTerminal ? 1 : 0); }

int keyboardTerminalFd() {
  static const int fd = chooseTerminal();
  return fd;
}

termios watchMode(const termios& found) {
  termios mode = found;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
  mode.c_lflag |= ISIG | NOFLSH;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXANY);
  for (const int index : {VEOF, VEOL, VERASE, VKILL, VSTART, VSTOP}) {
    disable(mode, index);
  }
#ifdef VEOL2
  disable(mode, VEOL2);
#endif
#ifdef VWERASE
  disable(mode, VWERASE);
#endif
#ifdef VREPRINT
  disable(mode, VREPRINT);
#endif
#ifdef VLNEXT
  disable(mode, VLNEXT);
#endif
#ifdef VDISCARD
  disable(mode, VDISCARD);
#endif
#ifdef VSWTC
  disable(mode, VSWTC);
#endif
#ifdef VDSUSP
  disable(mode, VDSUSP);
#endif
#ifdef VSTATUS
  disable(mode, VSTATUS);
#endif
  mode.c_cc[VINTR] = kBreakKey;
  mode.c_cc[VQUIT] = kPauseKey;
  mode.c_cc[VSUSP] = kPrinterEchoKey;
  // Last: on some systems VMIN and VTIME share their places with VEOF and VEOL.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

TerminalKeyWatch::TerminalKeyWatch(int fd) : fd_(fd) {}

TerminalKeyWatch::~TerminalKeyWatch() { stop(); }

KeyRequestFlags& TerminalKeyWatch::flags() { return keyFlags; }

void TerminalKeyWatch::installHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGQUIT);
  sigaddset(&action.sa_mask, SIGTSTP);
  // A key never disturbs the call that the run is in: it only leaves a request behind.
  action.sa_flags = SA_RESTART;
  action.sa_handler = onBreakKey;
  // Held over a hand-over, SIGINT's handler is this one already; what was found before it is
  // what stop() puts back.
  ::sigaction(SIGINT, &action, breakHeld_ ? nullptr : &foundBreak_);
  action.sa_handler = onPauseKey;
  ::sigaction(SIGQUIT, &action, &foundPause_);
  action.sa_handler = onPrinterEchoKey;
  ::sigaction(SIGTSTP, &action, &foundEcho_);
}

void TerminalKeyWatch::restoreHandlers() {
  ::sigaction(SIGINT, &foundBreak_, nullptr);
  ::sigaction(SIGQUIT, &foundPause_, nullptr);
  ::sigaction(SIGTSTP, &foundEcho_, nullptr);
}

void TerminalKeyWatch::start() {
  if (watching_ || fd_ < 0 || ::tcgetattr(fd_, &found_) != 0) {
    return;
  }
  // The handlers go in first, so that a key typed the moment the mode changes finds them.
  installHandlers();
  breakHeld_ = false;
  const termios mode = watchMode(found_);
  if (::tcsetattr(fd_, TCSANOW, &mode) != 0) {
    restoreHandlers();
    return;
  }
  watching_ = true;
  watchedFd.store(fd_);
}

void TerminalKeyWatch::stop() {
  if (!watching_) {
    if (breakHeld_) {
      ::sigaction(SIGINT, &foundBreak_, nullptr);
      breakHeld_ = false;
    }
    return;
  }
  // The mode goes first: once it is back, these keys raise nothing for the handlers to meet.
  ::tcsetattr(fd_, TCSANOW, &found_);
  restoreHandlers();
  watching_ = false;
  watchedFd.store(-1);
}

void TerminalKeyWatch::handOver() {
  if (!watching_) {
    return;
  }
  ::tcsetattr(fd_, TCSANOW, &found_);
  ::sigaction(SIGQUIT, &foundPause_, nullptr);
  ::sigaction(SIGTSTP, &foundEcho_, nullptr);
  breakHeld_ = true;
  watching_ = false;
  watchedFd.store(-1);
}

void TerminalKeyWatch::waitForPauseKey() {
  if (!watching_) {
    pauseEndingKeyTyped(keyFlags);  // no keyboard that could end the pause
    return;
  }
  switch (waitReadable(fd_, requestArrived)) {
    case Readiness::key:
      consumeKey(fd_);
      pauseEndingKeyTyped(keyFlags);
      return;
    case Readiness::woken:
      endIfTerminationRequested();
      return;
    case Readiness::closed:
      pauseEndingKeyTyped(keyFlags);  // a hung-up terminal must not hold the run
      return;
  }
}

TerminalKeyWatch& terminalKeyWatch() {
  static TerminalKeyWatch watch(keyboardTerminalFd());
  return watch;
}

void flushKeyboard(int fd) {
  if (fd >= 0) {
    ::tcflush(fd, TCIFLUSH);
  }
}

std::uint8_t flushAndReadKey(int fd) {
  if (fd < 0) {
    return 0;
  }
  const KeyWaitMode mode(fd);
  for (;;) {
    switch (waitReadable(fd, terminationRequested)) {
      case Readiness::key:
        return consumeKey(fd).value_or(0);
      case Readiness::woken:
        // A swallowed key of the watch, or a termination.
        endIfTerminationRequested();
        continue;
      case Readiness::closed:
        return 0;
    }
  }
}

void flushKeyboard() { flushKeyboard(keyboardTerminalFd()); }

std::uint8_t flushAndReadKey() { return flushAndReadKey(keyboardTerminalFd()); }

}  // namespace host
