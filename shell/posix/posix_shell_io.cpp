#include "shell/posix/posix_shell_io.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "host/terminal/key_sequence.h"
#include "host/terminal/posix/terminal_capabilities.h"
#include "host/terminal/posix/terminal_restore.h"
#include "host/terminal/posix/termination_signals.h"
#include "host/terminal/termination.h"

namespace shell {
namespace {

volatile sig_atomic_t breakFlag = 0;
// Set while the interpreter runs inside the program: a SIGINT sent by a process ends it.
volatile sig_atomic_t sentInterruptEnds = 0;

// Inside the program with no one else's handler in their place (no keyboard watch, no
// stretch that defers termination), the handlers of SIGINT and SIGQUIT go in at the first
// command and stay for the rest of the run, rather than being put in and taken out around
// every command. Between commands they act as what they found would: a signal found ending
// the process asks for the run's end (which comes at its next step check, by that signal,
// with the terminal put back), one found ignored stays ignored.
enum : sig_atomic_t { kNotStaying = 0, kFoundEnding = 1, kFoundIgnored = 2 };
volatile sig_atomic_t interruptBetweenCommands = kNotStaying;
volatile sig_atomic_t quitBetweenCommands = kNotStaying;
volatile sig_atomic_t commandRunning = 0;

void actAsFound(sig_atomic_t found, int signal) {
  if (found == kFoundEnding) {
    host::requestTermination(signal);
  }
}

extern "C" void noteBreak(int signal, siginfo_t* info, void* /*context*/) {
  if (interruptBetweenCommands != kNotStaying && commandRunning == 0) {
    actAsFound(interruptBetweenCommands, signal);
    return;
  }
  if (sentInterruptEnds != 0 && (info == nullptr || info->si_code != SI_KERNEL)) {
    host::requestTermination(signal);
    return;
  }
  breakFlag = 1;
}

// SIGQUIT is nobody's while a command runs inside the program.
extern "C" void noteQuit(int signal) {
  if (commandRunning == 0) {
    actAsFound(quitBetweenCommands, signal);
  }
}

sig_atomic_t foundAs(const struct sigaction& found) {
  if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_DFL) {
    return kFoundEnding;
  }
  if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) {
    return kFoundIgnored;
  }
  return kNotStaying;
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

// The rest of an escape sequence comes with its first byte or right after it; a lone Esc
// has nothing after it.
constexpr long kSequenceWaitNanoseconds = 50'000'000;

// The prompt's mode: the keys one by one, without echo; Ctrl+C still the break key, and
// Ctrl+Z the ^Z of DOS rather than a suspend.
termios promptMode(const termios& found) {
  termios mode = found;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  mode.c_lflag |= ISIG;
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// The prompt's mode for one read, when no session holds it already; put back however the
// read ends.
class PromptModeForRead {
 public:
  explicit PromptModeForRead(bool held) {
    if (held || ::tcgetattr(STDIN_FILENO, &saved_) != 0) {
      return;
    }
    const termios mode = promptMode(saved_);
    active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
  }
  PromptModeForRead(const PromptModeForRead&) = delete;
  PromptModeForRead& operator=(const PromptModeForRead&) = delete;
  ~PromptModeForRead() {
    if (active_) {
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
  }

 private:
  termios saved_{};
  bool active_ = false;
};

// Lines are edited on a terminal that the interpreter's own output goes to and that can be
// addressed; a dumb one keeps the terminal's own line input.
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

}  // namespace

PosixShellIo::PosixShellIo(Host host, ConsoleOutput output)
    : PosixShellIo(host, std::move(output), ::isatty(STDIN_FILENO) == 1) {}

PosixShellIo::PosixShellIo(Host host, ConsoleOutput output, bool inputIsConsole)
    : StandardConsoleIo(std::move(output), inputIsConsole), host_(host) {
  // Inside the program the console is its screen, which draws the questions' answers itself.
  if (host_ == Host::ownProcess) {
    if (const auto terminal = editingTerminal(inputIsConsole_)) {
      editsLines_ = true;
      keys_ = host::TerminalKeyDecoder(terminal->keys);
    }
  }
  breakFlag = 0;
  sentInterruptEnds = host_ == Host::program ? 1 : 0;
  if (host_ == Host::program && interruptBetweenCommands != kNotStaying) {
    staying_ = true;
    commandRunning = 1;
    return;
  }
  struct sigaction onBreak {};
  onBreak.sa_sigaction = noteBreak;
  sigemptyset(&onBreak.sa_mask);
  // Restarted calls keep file work whole; the wait for input is interrupted all the same.
  onBreak.sa_flags = SA_RESTART | SA_SIGINFO;
  sigaction(SIGINT, &onBreak, &savedInterrupt_);
  if (host_ != Host::program) {
    return;
  }
  suspendIgnored_ = host::tookForeground();
  const bool mayStay = !suspendIgnored_ && !host::terminationDeferred() &&
                       interruptBetweenCommands == kNotStaying && foundAs(savedInterrupt_) != 0;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (mayStay) {
    struct sigaction onQuit {};
    onQuit.sa_handler = noteQuit;
    sigemptyset(&onQuit.sa_mask);
    onQuit.sa_flags = SA_RESTART;
    sigaction(SIGQUIT, &onQuit, &savedQuit_);
    if (foundAs(savedQuit_) != kNotStaying) {
      quitBetweenCommands = foundAs(savedQuit_);
      interruptBetweenCommands = foundAs(savedInterrupt_);
      // A sent SIGINT is a termination request here, deferred or not: it is as good as the
      // deferred stretch's own handler.
      host::keepInterruptHandler();
      staying_ = true;
      commandRunning = 1;
      return;
    }
    sigaction(SIGQUIT, &ignore, nullptr);  // someone's handler: put in and taken out as before
    return;
  }
  sigaction(SIGQUIT, &ignore, &savedQuit_);
  if (suspendIgnored_) {
    sigaction(SIGTSTP, &ignore, &savedSuspend_);
  }
}

PosixShellIo::~PosixShellIo() {
  endPromptSession();
  if (staying_) {
    commandRunning = 0;
    sentInterruptEnds = 0;
    return;
  }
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

bool PosixShellIo::fillBuffer() { return waitForInput(nullptr); }

bool PosixShellIo::waitForInput(const timespec* timeout) {
  const InterruptBlocked blocked;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  while (breakFlag == 0) {
    // An end asked for from outside is acted on in every wait, as the program does.
    host::endIfTerminationRequested();
    const int ready = ::ppoll(&input, 1, timeout, blocked.whileWaiting());
    if (ready == 0) {
      return false;
    }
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

std::optional<std::string> PosixShellIo::nextKeyBytes() {
  std::string key;
  for (;;) {
    while (!buffered_.empty()) {
      key += buffered_.front();
      buffered_.erase(0, 1);
      if (host::keyIsComplete(key)) {
        return key;
      }
    }
    if (!key.empty()) {
      // A terminal sends a key's sequence in one go: Esc that ends what came is the Esc key,
      // unless what comes next at once goes on with a sequence (a slow line may split one).
      timespec wait{0, kSequenceWaitNanoseconds};
      if (!waitForInput(&wait)) {
        return key;
      }
      if (key == "\x1b" && !buffered_.starts_with('[') && !buffered_.starts_with('O')) {
        return key;
      }
      continue;
    }
    if (endOfInput_ || !waitForInput(nullptr)) {
      if (breakFlag != 0) {
        breakUnechoed_ = true;
      }
      return std::nullopt;
    }
  }
}

std::optional<host::KeyPress> PosixShellIo::readKeyPress() {
  const PromptModeForRead mode(promptModeHeld_);
  const std::optional<std::string> bytes = nextKeyBytes();
  if (!bytes) {
    return std::nullopt;
  }
  return keys_.decode(*bytes);
}

std::optional<char> PosixShellIo::readKey() {
  if (!inputIsConsole_ || (!editsLines_ && !buffered_.empty())) {
    return StandardConsoleIo::readKey();
  }
  // One key press is one answer, however many bytes it sent.
  if (!buffered_.empty()) {
    return nextKeyBytes().value_or(std::string(1, '\r')).front();
  }
  const SingleKeyMode mode;
  const std::optional<std::string> key = nextKeyBytes();
  if (!key) {
    return std::nullopt;
  }
  return key->front();
}

ShellIo::TimedKey PosixShellIo::readKeyWithin(std::chrono::milliseconds limit) {
  if (!inputIsConsole_ || !buffered_.empty()) {
    return {readKey(), false};
  }
  const SingleKeyMode mode;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(limit - seconds);
  timespec wait{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
  if (!waitForInput(&wait)) {
    const bool timedOut = breakFlag == 0 && !endOfInput_;
    return {std::nullopt, timedOut};
  }
  return {readKey(), false};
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

void PosixShellIo::clearBreak() {
  breakFlag = 0;
  breakUnechoed_ = false;
}

void PosixShellIo::showBreak() {
  if (inputIsConsole_ && !breakUnechoed_ && terminalEchoesControlKeys()) {
    write(lineEnd);
    return;
  }
  write("^C");
  write(lineEnd);
}

void PosixShellIo::startPromptSession() {
  if (!editsLines_ || promptModeHeld_ || ::tcgetattr(STDIN_FILENO, &sessionFound_) != 0) {
    return;
  }
  // Whatever ends the session (SIGTERM, a hang-up) puts the terminal back as found.
  host::saveTerminalState(STDIN_FILENO);
  host::installTerminationHandlers();
  const termios mode = promptMode(sessionFound_);
  promptModeHeld_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
}

void PosixShellIo::endPromptSession() {
  if (promptModeHeld_) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &sessionFound_);
    promptModeHeld_ = false;
  }
}

void PosixShellIo::lendTerminal() {
  if (promptModeHeld_) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &sessionFound_);
  }
}

void PosixShellIo::takeTerminalBack() {
  if (promptModeHeld_) {
    const termios mode = promptMode(sessionFound_);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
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
