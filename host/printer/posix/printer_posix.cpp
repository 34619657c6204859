#include "host/printer/posix/printer_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/terminal/termination.h"

extern char** environ;

namespace host {
namespace {

constexpr auto kCommandGrace = std::chrono::seconds(3);
constexpr auto kCommandPoll = std::chrono::milliseconds(20);

// A write into a pipe whose reader has gone raises SIGPIPE, which would end the run; while
// the printer writes, SIGPIPE is held back, and the one its own write raised is taken away.
class BrokenPipeHeld {
 public:
  BrokenPipeHeld() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &before_);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  BrokenPipeHeld(const BrokenPipeHeld&) = delete;
  BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;
  ~BrokenPipeHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

  void takeOwnSignal() {
    if (wasPending_) {
      return;  // raised by someone else: left for them
    }
    const timespec now{};
    while (sigtimedwait(&pipeOnly_, nullptr, &now) < 0 && errno == EINTR) {
    }
  }

 private:
  sigset_t pipeOnly_{};
  sigset_t before_{};
  bool wasPending_ = false;
};

class CommandSpawn {
 public:
  explicit CommandSpawn(int input) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO);
    // The screen is the run's: what the command says goes nowhere.
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // A process group of its own: the run's keys raise signals for the terminal's
    // foreground group, and Ctrl+P would otherwise stop the printer with the run.
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  }
  CommandSpawn(const CommandSpawn&) = delete;
  CommandSpawn& operator=(const CommandSpawn&) = delete;
  ~CommandSpawn() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }

  pid_t run(const std::string& command) {
    std::string shell = "sh";
    std::string option = "-c";
    std::string text = command;
    char* argv[] = {shell.data(), option.data(), text.data(), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, "/bin/sh", &actions_, &attributes_, argv, environ) != 0) {
      return -1;
    }
    return child;
  }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

void makeNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) {
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
}

}  // namespace

PrinterPosix PrinterPosix::fromEnvironment() {
  const char* value = std::getenv(environmentVariable);
  return PrinterPosix(value == nullptr ? std::string() : std::string(value));
}

void PrinterPosix::openPath(const std::string& path) noexcept {
  // Non-blocking, so that a device that is off line cannot hold the run; it has no effect
  // on a file.
  fd_ =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
}

void PrinterPosix::openCommand(const std::string& command) noexcept {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return;
  }
  try {
    CommandSpawn spawn(ends[0]);
    command_ = spawn.run(command);
  } catch (...) {
    command_ = -1;  // out of memory for the arguments: no printer
  }
  ::close(ends[0]);
  if (command_ < 0) {
    ::close(ends[1]);
    return;
  }
  fd_ = ends[1];
  makeNonBlocking(fd_);
}

TargetPrinter::Written PrinterPosix::writeSome(std::string_view bytes,
                                               std::size_t& count) noexcept {
  BrokenPipeHeld held;
  for (;;) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      count = static_cast<std::size_t>(written);
      return Written::some;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && errno == EAGAIN) {
      return Written::nothingNow;
    }
    if (written < 0 && errno == EPIPE) {
      held.takeOwnSignal();
    }
    return Written::failed;
  }
}

void PrinterPosix::closeOutput() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (command_ < 0) {
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kCommandGrace;
  while (!terminationRequested()) {
    int status = 0;
    const pid_t ended = ::waitpid(command_, &status, WNOHANG);
    if (ended == command_ || (ended < 0 && errno != EINTR)) {
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(kCommandPoll);
  }
  command_ = -1;
}

}  // namespace host
