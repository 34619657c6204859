#include "host/dos/posix/writer_hold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace host {
namespace {

std::atomic<bool> leaseBroken{false};

void noteLeaseBreak(int /*signal*/) { leaseBroken.store(true); }

// The kernel tells the lease's holder of a writer with SIGIO, whose default ends the process.
// A handler (not SIG_IGN) so that programs started later get the default back at exec.
void catchLeaseBreaks() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = noteLeaseBreak;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction before {};
    if (::sigaction(SIGIO, &action, &before) != 0) {
      return false;
    }
    // Someone else's handler (or SIG_IGN) already kept the process alive: it stays. No lease is
    // taken yet, so no SIGIO of ours can come in between.
    if (before.sa_handler != SIG_DFL || (before.sa_flags & SA_SIGINFO) != 0) {
      ::sigaction(SIGIO, &before, nullptr);
    }
    return true;
  }();
  static_cast<void>(installed);
}

// Beside the hold, the run still needs this many descriptors at once before the rename: its
// script read by the interpreter while a name is looked up in a directory listing.
constexpr int kDescriptorsToSpare = 2;

// Whether that many more descriptors can still be had: the hold must never cost the run a file
// of its own where descriptors are that few.
bool descriptorsToSpare(int fd) {
  int spare[kDescriptorsToSpare];
  int got = 0;
  while (got < kDescriptorsToSpare) {
    spare[got] = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (spare[got] < 0) {
      break;
    }
    ++got;
  }
  for (int i = 0; i < got; ++i) {
    ::close(spare[i]);
  }
  return got == kDescriptorsToSpare;
}

}  // namespace

WriterHoldOutcome WriterHold::take(const Opener& open) {
  release();
  // Non-blocking, so that a file another process holds a write lease on (a file server's
  // cache of a client's writes) is a writer at work rather than a wait here, and so that a
  // FIFO or a device is opened as the run's own open right after opens it anyway (never
  // waiting, no terminal taken), which then reports what such a name is: only files take
  // leases, and a look first would answer nothing that this open and its fstat do not.
  const int fd = open(O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return errno == EWOULDBLOCK ? WriterHoldOutcome::writerOpen : WriterHoldOutcome::unguarded;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !descriptorsToSpare(fd)) {
    ::close(fd);  // no file, or no descriptors to spare for it
    return WriterHoldOutcome::unguarded;
  }
  catchLeaseBreaks();
  leaseBroken.store(false);
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    fd_ = fd;
    return WriterHoldOutcome::held;
  }
  const int error = errno;
  ::close(fd);
  // EAGAIN is the one answer that means a writer; EACCES (another user's file), EINVAL (a
  // file system without leases, or leases switched off), ENOLCK and the rest mean no guard.
  return error == EAGAIN ? WriterHoldOutcome::writerOpen : WriterHoldOutcome::unguarded;
}

void WriterHold::release() {
  if (fd_ < 0) {
    return;
  }
  // Closing the only descriptor gives the lease back and lets a waiting writer's open go on.
  ::close(fd_);
  fd_ = -1;
}

bool WriterHold::writerWaited() { return leaseBroken.load(); }

}  // namespace host
