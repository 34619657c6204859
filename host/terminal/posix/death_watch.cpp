#include "host/terminal/posix/death_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <new>

#include "host/terminal/posix/terminal_restore.h"

namespace host {
namespace {

// How long a command may take to end after SIGTERM before it is killed.
constexpr int kCommandGraceMilliseconds = 1000;
constexpr int kCommandPollMilliseconds = 20;

struct SharedState {
  std::atomic<pid_t> command{0};
};
static_assert(std::atomic<pid_t>::is_always_lock_free);

SharedState* shared = nullptr;
bool asked = false;

void ignoreEverySignalThatEnds() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM, SIGPIPE,
                           SIGALRM, SIGUSR1, SIGUSR2}) {
    ::sigaction(signal, &ignore, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Only the watch pipe and the terminal stay open: a standard output that is a pipe must see
// its end when the program ends, and no file or lock of the program may live on here.
void closeAllBut(std::array<int, 3> kept) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (std::find(kept.begin(), kept.end(), fd) == kept.end() && null >= 0) {
      ::dup2(null, fd);
    }
  }
  if (null > STDERR_FILENO) {
    ::close(null);
  }
  std::sort(kept.begin(), kept.end());
  int from = STDERR_FILENO + 1;
  for (const int fd : kept) {
    if (fd >= from) {
      if (fd > from) {
        ::close_range(static_cast<unsigned>(from), static_cast<unsigned>(fd - 1), 0);
      }
      from = fd + 1;
    }
  }
  ::close_range(static_cast<unsigned>(from), ~0U, 0);
}

bool alive(pid_t target) { return ::kill(target, 0) == 0 || errno == EPERM; }

// What is left of the run: the whole process group when the program made one of its own for
// the run, else the command it was waiting for; 0 for nothing. A group the program merely
// leads (a shell's job) may hold others of the job, a pager after it in a pipe: they live on.
pid_t leftOfTheRun(pid_t program) {
  if (tookForeground()) {
    return -program;
  }
  return shared->command.load();
}

// A command that will not go after the polite signal is killed.
void waitThenKill(pid_t target) {
  for (int waited = 0; waited < kCommandGraceMilliseconds; waited += kCommandPollMilliseconds) {
    if (!alive(target)) {
      return;
    }
    ::poll(nullptr, 0, kCommandPollMilliseconds);
  }
  ::kill(target, SIGKILL);
}

[[noreturn]] void watch(int readEnd, pid_t program, pid_t programGroup) {
  ::prctl(PR_SET_NAME, "brixsel-watch", 0, 0, 0);
  ignoreEverySignalThatEnds();
  ::setpgid(0, 0);
  const RestoreDescriptors terminal = restoreDescriptors();
  closeAllBut({readEnd, terminal.mode, terminal.screen});
  char byte = 0;
  ssize_t got = 0;
  do {
    got = ::read(readEnd, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 1) {
    ::_exit(0);  // the program put everything back itself
  }
  // The terminal first: the caller goes on the moment the program is gone, and its next read
  // must find the terminal its own. A command of the run is then in the background, where the
  // terminal no longer feeds it, and is ended next.
  restoreTerminalAfterDeath(programGroup);
  const pid_t left = leftOfTheRun(program);
  if (left != 0 && ::kill(left, SIGTERM) == 0) {
    waitThenKill(left);
  }
  ::_exit(0);
}

bool terminalToPutBack() noexcept {
  const RestoreDescriptors terminal = restoreDescriptors();
  return terminal.mode >= 0 || terminal.screen >= 0;
}

void startDeathWatch() noexcept {
  if (shared != nullptr) {
    return;
  }
  void* page = ::mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    return;
  }
  shared = new (page) SharedState;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return;
  }
  const pid_t program = ::getpid();
  const pid_t programGroup = ::getpgrp();
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    ::close(ends[1]);
    watch(ends[0], program, programGroup);
  }
  ::close(ends[0]);
  if (watcher < 0) {
    ::close(ends[1]);
    return;
  }
  // Also from here, so that it is out of the program's group before any key can signal it.
  ::setpgid(watcher, watcher);
  setRestoreNotice(ends[1]);
}

}  // namespace

void guardWithDeathWatch() noexcept {
  asked = true;
  if (terminalToPutBack()) {
    startDeathWatch();
  }
}

void startDeathWatchForCommand() noexcept {
  if (asked) {
    startDeathWatch();
  }
}

void noteCommandStarted(pid_t command) noexcept {
  if (shared != nullptr) {
    shared->command.store(command);
  }
}

void noteCommandEnded() noexcept {
  if (shared != nullptr) {
    shared->command.store(0);
  }
}

}  // namespace host
