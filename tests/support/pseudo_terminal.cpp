/*
 * Opens a terminal pair of 25 rows by 80 columns and can run a forked child on its slave side. The
 * test types and reads on the master, while the child's progress lines come back over a separate
 * pipe and so never mix with terminal output. nextReport cuts that pipe's bytes into lines, and
 * waitForEnd polls for the exit. Its ended_ flag tells the destructor whether a child is left to
 * kill and reap.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting forever.
int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  char name[256];
  if (::openpty(&master_, &slave_, name, nullptr, &size) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  slavePath_ = name;
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
  ::close(slave_);
  ::close(master_);
}

void PseudoTerminal::type(std::string_view keys) const {
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("typing failed");
  }
}

std::string PseudoTerminal::output(std::chrono::milliseconds quiet) const {
  std::string bytes;
  for (;;) {
    pollfd ready{master_, POLLIN, 0};
    // The quiet time starts anew after each piece, so it bounds the gap between pieces and not the
    // length of the whole call.
    if (::poll(&ready, 1, static_cast<int>(quiet.count())) != 1 || (ready.revents & POLLIN) == 0) {
      return bytes;
    }
    char chunk[4096];
    const ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got <= 0) {
      return bytes;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

// Asked of the slave, where typed bytes wait. In canonical mode a line not yet finished is not
// counted.
int PseudoTerminal::queuedInput() const {
  int count = 0;
  ::ioctl(slave_, FIONREAD, &count);
  return count;
}

termios PseudoTerminal::mode() const {
  termios mode{};
  ::tcgetattr(slave_, &mode);
  return mode;
}

ChildOnTerminal::ChildOnTerminal(const PseudoTerminal& terminal,
                                 const std::function<int(const Report&)>& body) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe");
  }
  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("no child");
  }
  // The child leaves through _exit alone; returning or calling exit would run the test framework's
  // code and flush inherited stdio buffers a second time.
  if (pid_ == 0) {
    ::close(ends[0]);
    ::close(terminal.master());
    ::setsid();
    // Opened by a session leader without a controlling terminal: it becomes that terminal.
    const int fd = ::open(terminal.slavePath().c_str(), O_RDWR);
    if (fd < 0) {
      ::_exit(125);
    }
    ::dup2(fd, STDIN_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    // A descriptor from 0 to 2 is itself one of the standard streams and has to stay open.
    if (fd > STDERR_FILENO) {
      ::close(fd);
    }
    const int reportFd = ends[1];
    // The newline goes out in the same write as the text, with no stdio buffer for _exit to lose.
    const Report report = [reportFd](std::string_view line) {
      std::string text(line);
      text += '\n';
      [[maybe_unused]] const ssize_t written = ::write(reportFd, text.data(), text.size());
    };
    ::_exit(body(report));
  }
  ::close(ends[1]);
  reports_ = ends[0];
}

ChildOnTerminal::~ChildOnTerminal() {
  // Once waitForEnd has reaped the child, its pid may belong to another process, so it must not be
  // signalled again.
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(reports_);
}

std::string ChildOnTerminal::nextReport(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // Kept bytes are searched before polling, since one read can bring several lines: "a\nb\n"
    // returns "a" now and "b" on the next call without waiting.
    const auto end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    pollfd ready{reports_, POLLIN, 0};
    if (::poll(&ready, 1, millisecondsLeft(deadline)) != 1) {
      return {};
    }
    char chunk[256];
    const ssize_t got = ::read(reports_, chunk, sizeof chunk);
    // The child's end is closed; an unfinished line stays in pending_ and is not returned.
    if (got <= 0) {
      return {};
    }
    pending_.append(chunk, static_cast<std::size_t>(got));
  }
}

int ChildOnTerminal::waitForEnd(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    // This is the raw status, to be decoded with the wait macros: exit code 3 arrives as 768.
    if (ended == pid_) {
      ended_ = true;
      return status;
    }
    // The child is left running here, so a later call can still collect it; otherwise the
    // destructor kills it.
    if (millisecondsLeft(deadline) == 0) {
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace testing_support
