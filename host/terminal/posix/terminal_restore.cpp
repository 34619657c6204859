#include "host/terminal/posix/terminal_restore.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/terminal/posix/termination_signals.h"

namespace host {
namespace {

// Everything restoreTerminal reads is set up before any handler can run it and is read
// through atomics, so that a signal handler never sees it half-written.
termios firstMode{};
std::atomic<int> modeFd{-1};

constexpr std::size_t kMaxRestoreBytes = 512;
char restoreBytes[kMaxRestoreBytes];
std::atomic<std::size_t> restoreLength{0};
std::atomic<int> screenFd{-1};

std::atomic<bool> restored{false};
std::atomic<int> noticeFd{-1};

// The foreground group found at start, when the process left it for a group of its own.
std::atomic<pid_t> foundForeground{-1};

// How long the restore bytes may wait for a terminal that does not take output.
constexpr int kWriteRounds = 10;
constexpr int kRoundMilliseconds = 100;

// A descriptor of its own for the screen, opened non-blocking: the flag then belongs to this
// descriptor alone and not to the standard handles the shell shares.
int openScreenForRestore() {
  char name[256];
  const char* path = "/dev/tty";
  if (::isatty(STDOUT_FILENO) == 1 && ::ttyname_r(STDOUT_FILENO, name, sizeof name) == 0) {
    path = name;
  }
  return ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
}

void writeRestoreBytes() noexcept {
  const int fd = screenFd.load();
  const std::size_t length = restoreLength.load();
  if (fd < 0 || length == 0) {
    return;
  }
  std::size_t done = 0;
  int rounds = 0;
  while (done < length && rounds < kWriteRounds) {
    const ssize_t written = ::write(fd, restoreBytes + done, length - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
    pollfd ready{fd, POLLOUT, 0};
    ::poll(&ready, 1, kRoundMilliseconds);
    ++rounds;
  }
}

// A process outside the foreground group would be stopped for changing the terminal; one
// that is ending, or taking the foreground, must not be, so SIGTTOU is held back meanwhile.
class HoldTerminalStops {
 public:
  HoldTerminalStops() noexcept {
    sigset_t hold;
    sigemptyset(&hold);
    sigaddset(&hold, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &hold, &before_);
  }
  HoldTerminalStops(const HoldTerminalStops&) = delete;
  HoldTerminalStops& operator=(const HoldTerminalStops&) = delete;
  ~HoldTerminalStops() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};

}  // namespace

void takeForeground(int fd) noexcept {
  // Without a terminal there is no foreground to take, and nothing to ask.
  if (fd < 0) {
    return;
  }
  const pid_t group = ::getpgrp();
  if (group == ::getpid() || ::tcgetpgrp(fd) != group) {
    return;
  }
  const HoldTerminalStops hold;
  if (::setpgid(0, 0) != 0) {
    return;
  }
  if (::tcsetpgrp(fd, ::getpid()) != 0) {
    ::setpgid(0, group);
    return;
  }
  foundForeground.store(group);
  guardTerminalAgainstCrashes();
}

bool tookForeground() noexcept { return foundForeground.load() >= 0; }

void saveTerminalState(int fd) noexcept {
  if (fd < 0 || modeFd.load() >= 0) {
    return;
  }
  termios found{};
  if (::tcgetattr(fd, &found) != 0) {
    return;
  }
  firstMode = found;
  modeFd.store(fd);
  guardTerminalAgainstCrashes();
}

void setScreenRestoreSequence(std::string bytes) {
  if (bytes.size() > kMaxRestoreBytes || restoreLength.load() != 0) {
    return;
  }
  const int fd = openScreenForRestore();
  if (fd < 0) {
    return;
  }
  std::memcpy(restoreBytes, bytes.data(), bytes.size());
  screenFd.store(fd);
  restoreLength.store(bytes.size());
  guardTerminalAgainstCrashes();
}

void restoreTerminal() noexcept {
  if (restored.exchange(true)) {
    return;
  }
  const int savedErrno = errno;
  const int fd = modeFd.load();
  if (fd >= 0) {
    const HoldTerminalStops hold;
    ::tcsetattr(fd, TCSANOW, &firstMode);
    if (const pid_t group = foundForeground.load(); group >= 0) {
      ::tcsetpgrp(fd, group);
    }
  }
  writeRestoreBytes();
  if (const int notice = noticeFd.load(); notice >= 0) {
    const char done = 1;
    [[maybe_unused]] const ssize_t sent = ::write(notice, &done, 1);
  }
  errno = savedErrno;
}

void setRestoreNotice(int fd) noexcept { noticeFd.store(fd); }

RestoreDescriptors restoreDescriptors() noexcept { return {modeFd.load(), screenFd.load()}; }

void restoreTerminalAfterDeath(pid_t deadGroup) noexcept {
  const int fd = modeFd.load();
  if (fd >= 0 && ::tcgetpgrp(fd) == deadGroup) {
    const HoldTerminalStops hold;
    ::tcsetattr(fd, TCSANOW, &firstMode);
    if (const pid_t group = foundForeground.load(); group >= 0) {
      ::tcsetpgrp(fd, group);
      ::kill(-group, SIGCONT);
    }
  }
  writeRestoreBytes();
}

}  // namespace host
