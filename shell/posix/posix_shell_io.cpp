/*
 * Runs the interpreter's console on the process's standard input and output. Bytes go from
 * waitForInput into buffered_, from where nextKeyBytes cuts them into keys for readKeyPress and
 * readKey. The constructor puts in signal handlers according to whose process this is, and the
 * destructor takes out just those that were not left to stay. A prompt session holds the terminal
 * in another mode between startPromptSession and endPromptSession, and can lend it out in its
 * found state meanwhile.
 */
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
#include "host/terminal/termination.h"
#include "shell/posix/break_signals.h"
#include "shell/posix/terminal_modes.h"

namespace shell {
namespace {

// The rest of an escape sequence comes with its first byte or right after it; a lone Esc
// has nothing after it.
constexpr long kSequenceWaitNanoseconds = 50'000'000;

}  // namespace

PosixShellIo::PosixShellIo(Host host, ConsoleOutput output)
    : PosixShellIo(host, std::move(output), ::isatty(STDIN_FILENO) == 1) {}

// Settles line editing first, then the signals. Each way out of the signal part leaves staying_,
// suspendIgnored_ and the saved handlers in a state the destructor can undo.
PosixShellIo::PosixShellIo(Host host, ConsoleOutput output, bool inputIsConsole)
    : StandardConsoleIo(std::move(output), inputIsConsole), host_(host) {
  // Inside the program the console is its screen, which draws the questions' answers itself.
  if (host_ == Host::ownProcess) {
    // Without a suitable terminal editsLines_ stays false and keys_ stays empty, and readKey then
    // leaves buffered input to the base class.
    if (const auto terminal = editingTerminal(inputIsConsole_)) {
      editsLines_ = true;
      keys_.emplace(terminal->keys);
    }
  }
  const bool insideProgram = host_ == Host::program;
  beginBreakWatch(insideProgram);
  // An earlier console left its handlers in. Nothing is saved here, so staying_ must be set or the
  // destructor would install the empty saved actions.
  if (insideProgram && handlersStayForRun()) {
    staying_ = true;
    commandBegins();
    return;
  }
  installBreakHandler(savedInterrupt_);
  if (!insideProgram) {
    return;
  }
  suspendIgnored_ = host::tookForeground();
  if (handlersMayStay(suspendIgnored_, savedInterrupt_)) {
    // On false SIGQUIT is already ignored and savedQuit_ filled, so the destructor's ordinary path
    // puts both signals back. SIGTSTP needs nothing here, as handlersMayStay refuses when
    // suspendIgnored_ is set.
    if (stayWithQuitHandler(savedInterrupt_, savedQuit_)) {
      staying_ = true;
      commandBegins();
    }
    return;
  }
  ignoreSignal(SIGQUIT, savedQuit_);
  if (suspendIgnored_) {
    ignoreSignal(SIGTSTP, savedSuspend_);
  }
}

PosixShellIo::~PosixShellIo() {
  // The terminal goes back to its found mode while the break handler is still in place.
  endPromptSession();
  if (staying_) {
    commandEnds();
    endBreakWatch();
    return;
  }
  putBackHandler(SIGINT, savedInterrupt_);
  if (host_ == Host::program) {
    putBackHandler(SIGQUIT, savedQuit_);
    if (suspendIgnored_) {
      putBackHandler(SIGTSTP, savedSuspend_);
    }
  }
  endBreakWatch();
}

// A write may take only part of the text: of 10 bytes with 4 written, the loop goes round again
// with the last 6. An interrupted write is simply repeated.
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

// True means that at least one byte was added to buffered_. False covers a timeout, a break and
// the end of input; callers tell them apart through breakArrived and endOfInput_.
bool PosixShellIo::waitForInput(const timespec* timeout) {
  const InterruptBlocked blocked;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  while (!breakArrived()) {
    // An end asked for from outside is acted on in every wait, as the program does.
    host::endIfTerminationRequested();
    // ppoll lets the blocked signals in only for the wait itself and restores the block in one
    // step. A Ctrl+C landing between the breakArrived check and this call therefore stays pending
    // and ends the wait with EINTR.
    const int ready = ::ppoll(&input, 1, timeout, blocked.whileWaiting());
    if (ready == 0) {
      return false;
    }
    if (ready < 0) {
      // Back to the top, where a noted break ends the loop and a requested termination is acted
      // on.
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
    // A read of 0 bytes is the end of input, and other errors are treated like it, so that no
    // caller keeps waiting on a dead descriptor.
    if (got <= 0) {
      endOfInput_ = true;
      return false;
    }
    buffered_.append(chunk.data(), static_cast<std::size_t>(got));
    return true;
  }
  return false;
}

std::optional<std::string> PosixShellIo::nextKeyBytes() {
  std::string key;
  for (;;) {
    // Takes one byte at a time and stops at the first complete key, so keys typed ahead stay in
    // buffered_ for the next call.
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
      // With Esc in hand, a following "[A" continues the sequence, while a following "x" makes Esc
      // a key of its own and leaves "x" buffered for the next call.
      if (key == "\x1b" && !buffered_.starts_with('[') && !buffered_.starts_with('O')) {
        return key;
      }
      continue;
    }
    if (endOfInput_ || !waitForInput(nullptr)) {
      if (breakArrived()) {
        // The key modes turn echo off, so the terminal has not shown this Ctrl+C; showBreak has to
        // write it.
        breakUnechoed_ = true;
      }
      return std::nullopt;
    }
  }
}

// The mode object changes nothing when a prompt session already holds the terminal; otherwise it
// sets the mode for this one read and restores it on return.
std::optional<host::KeyPress> PosixShellIo::readKeyPress() {
  const PromptModeForRead mode(promptModeHeld_);
  const std::optional<std::string> bytes = nextKeyBytes();
  if (!bytes) {
    return std::nullopt;
  }
  if (!keys_) {
    keys_.emplace();
  }
  return keys_->decode(*bytes);
}

std::optional<char> PosixShellIo::readKey() {
  // When lines are not edited, buffered bytes are the rest of a line the terminal delivered, so
  // the base class goes on with them.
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
  // Only the first byte is the answer: an arrow key that sends Esc [ A counts as Esc, and its
  // other bytes are used up with it.
  return key->front();
}

ShellIo::TimedKey PosixShellIo::readKeyWithin(std::chrono::milliseconds limit) {
  if (!inputIsConsole_ || !buffered_.empty()) {
    return {readKey(), false};
  }
  const SingleKeyMode mode;
  // timespec wants less than a second in its nanoseconds, so 2500 ms becomes 2 s and 500,000,000
  // ns.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(limit - seconds);
  timespec wait{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
  if (!waitForInput(&wait)) {
    // Only a plain expiry counts as timed out; a break or the end of input also gives no key, but
    // with false.
    const bool timedOut = !breakArrived() && !endOfInput_;
    return {std::nullopt, timedOut};
  }
  return {readKey(), false};
}

void PosixShellIo::clearScreen() {
  // Keeps control sequences out of a file or pipe that output is redirected to.
  if (::isatty(STDOUT_FILENO) != 1) {
    return;
  }
  if (const auto capabilities = host::loadCapabilities(STDOUT_FILENO)) {
    write(capabilities->clearScreen);
  }
}

bool PosixShellIo::breakPending() const { return breakArrived(); }

void PosixShellIo::clearBreak() {
  forgetBreak();
  breakUnechoed_ = false;
}

void PosixShellIo::showBreak() {
  // The terminal has already shown "^C" itself, so only the line end is missing.
  if (inputIsConsole_ && !breakUnechoed_ && terminalEchoesControlKeys()) {
    write(lineEnd);
    return;
  }
  write("^C");
  write(lineEnd);
}

void PosixShellIo::startPromptSession() {
  // The tcgetattr in the condition also fills sessionFound_, which the later restores rely on. A
  // second start returns before it and cannot overwrite the found state with the prompt's mode.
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

// promptModeHeld_ stays true while the terminal is lent, which is how takeTerminalBack knows to
// set the mode again.
void PosixShellIo::lendTerminal() {
  if (promptModeHeld_) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &sessionFound_);
  }
}

void PosixShellIo::takeTerminalBack() {
  if (promptModeHeld_) {
    // Built from sessionFound_ and not from the current settings, so changes made by the borrower
    // do not leak into the prompt.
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
