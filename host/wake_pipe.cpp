/*
 * One process-wide pipe carries wake-ups as bytes: wake() writes, wakeReadFd() is polled,
 * drainWake() empties.
 */
#include "host/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace host {
namespace {

// Read by signal handlers, so kept as lock-free atomics rather than plain ints.
std::atomic<int> readEnd{-1};
std::atomic<int> writeEnd{-1};

}  // namespace

bool openWakePipe() noexcept {
  if (readEnd.load() >= 0) {
    return true;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    return false;
  }
  // Stored first, because a set readEnd is what marks the pipe as open.
  writeEnd.store(ends[1]);
  readEnd.store(ends[0]);
  return true;
}

int wakeReadFd() noexcept { return readEnd.load(std::memory_order_relaxed); }

void wake() noexcept {
  const int fd = writeEnd.load(std::memory_order_relaxed);
  if (fd < 0) {
    return;
  }
  // The interrupted code may still need errno, which a failed write would overwrite.
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  errno = savedErrno;
}

void drainWake() noexcept {
  const int fd = wakeReadFd();
  if (fd < 0) {
    return;
  }
  char bytes[64];
  // Non-blocking, so an empty pipe ends the loop with -1; 100 queued bytes take reads of 64 and 36
  // first.
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace host
