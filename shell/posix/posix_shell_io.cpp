#include "shell/posix/posix_shell_io.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "host/terminal/posix/terminal_capabilities.h"
#include "host/terminal/posix/terminal_restore.h"
#include "host/terminal/posix/termination_signals.h"

namespace shell {
namespace {

volatile sig_atomic_t breakFlag = 0;
// Set while the interpreter runs inside the program: a SIGINT sent by a process ends it.
volatile sig_atomic_t sentInterruptEnds = 0;

extern "C" void noteBreak(int signal, siginfo_t* info, void* /*context*/) {
  if (sentInterruptEnds != 0 && (info == nullptr || info->si_code != SI_KERNEL)) {
    host::requestTermination(signal);
    return;
  }
  breakFlag = 1;
}

// Keeps SIGINT (and the signals that end the program) blocked except while waiting for input,
// so that one arriving just before the wait still ends it.
class InterruptBlocked {
 public:
  InterruptBlocked() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      sigaddset(&interrupt, signal);
    }
    sigprocmask(SIG_BLOCK, &interrupt, &previous_);
  }
  InterruptBlocked(const InterruptBlocked&) = delete;
  InterruptBlocked& operator=(const InterruptBlocked&) = delete;
  ~InterruptBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

  [[nodiscard]] const sigset_t* whileWaiting() const { return &previous_; }

 private:
  sigset_t previous_{};
};

bool terminalEchoesControlKeys() {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) != 0) {
    return false;
  }
  return (settings.c_lflag & ECHO) != 0 && (settings.c_lflag & ECHOCTL) != 0;
}

}  // namespace

PosixShellIo::PosixShellIo(Host host, ConsoleOutput output)
    : PosixShellIo(host, std::move(output), ::isatty(STDIN_FILENO) == 1) {}

PosixShellIo::PosixShellIo(Host host, ConsoleOutput output, bool inputIsConsole)
    : StandardConsoleIo(std::move(output), inputIsConsole), host_(host) {
  breakFlag = 0;
  sentInterruptEnds = host_ == Host::program ? 1 : 0;
  struct sigaction onBreak {};
  onBreak.sa_sigaction = noteBreak;
  sigemptyset(&onBreak.sa_mask);
  // Restarted calls keep file work whole; the wait for input is interrupted all the same.
  onBreak.sa_flags = SA_RESTART | SA_SIGINFO;
  sigaction(SIGINT, &onBreak, &savedInterrupt_);
  if (host_ != Host::program) {
    return;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGQUIT, &ignore, &savedQuit_);
  suspendIgnored_ = host::tookForeground();
  if (suspendIgnored_) {
    sigaction(SIGTSTP, &ignore, &savedSuspend_);
  }
}

PosixShellIo::~PosixShellIo() {
  sigaction(SIGINT, &savedInterrupt_, nullptr);
  if (host_ == Host::program) {
    sigaction(SIGQUIT, &savedQuit_, nullptr);
    if (suspendIgnored_) {
      sigaction(SIGTSTP, &savedSuspend_, nullptr);
    }
  }
  sentInterruptEnds = 0;
}

void PosixShellIo::writeOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;  // nobody reads our output any more; the commands still do their work
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool PosixShellIo::fillBuffer() {
  const InterruptBlocked blocked;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  while (breakFlag == 0) {
    // An end asked for from outside is acted on in every wait, as the program does.
    host::endIfTerminationRequested();
    const int ready = ::ppoll(&input, 1, nullptr, blocked.whileWaiting());
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      endOfInput_ = true;
      return false;
    }
    std::array<char, 4096> chunk{};
    const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (got <= 0) {
      endOfInput_ = true;
      return false;
    }
    buffered_.append(chunk.data(), static_cast<std::size_t>(got));
    return true;
  }
  return false;
}

namespace {

// The terminal without line editing or echo for as long as the object lives: one key is
// read as it is pressed. Put back however the read ends.
class SingleKeyMode {
 public:
  SingleKeyMode() {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
      return;
    }
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;
  ~SingleKeyMode() {
    if (active_) {
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
  }

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

std::optional<char> PosixShellIo::readKey() {
  if (!inputIsConsole_ || !buffered_.empty()) {
    return ShellIo::readKey();
  }
  const SingleKeyMode mode;
  if (!fillBuffer() || buffered_.empty()) {
    return std::nullopt;
  }
  const char key = buffered_.front();
  buffered_.clear();  // one key press is one answer, however many bytes it sent
  return key;
}

void PosixShellIo::clearScreen() {
  if (::isatty(STDOUT_FILENO) != 1) {
    return;
  }
  if (const auto capabilities = host::loadCapabilities(STDOUT_FILENO)) {
    write(capabilities->clearScreen);
  }
}

bool PosixShellIo::breakPending() const { return breakFlag != 0; }

void PosixShellIo::clearBreak() { breakFlag = 0; }

void PosixShellIo::showBreak() {
  if (inputIsConsole_ && terminalEchoesControlKeys()) {
    write(lineEnd);
    return;
  }
  write("^C");
  write(lineEnd);
}

}  // namespace shell

namespace shell {

std::unique_ptr<ShellIo> openConsoleIo(ConsoleHost host, ConsoleOutput output) {
  return std::make_unique<PosixShellIo>(host, std::move(output));
}

std::unique_ptr<ShellIo> openConsoleIo(ConsoleHost host, ConsoleOutput output,
                                       bool inputIsConsole) {
  return std::make_unique<PosixShellIo>(host, std::move(output), inputIsConsole);
}

bool inputIsConsole() { return ::isatty(STDIN_FILENO) == 1; }

bool consoleEchoesBreak() { return terminalEchoesControlKeys(); }

}  // namespace shell
