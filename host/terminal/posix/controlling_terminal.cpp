#include "host/terminal/posix/controlling_terminal.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>

namespace host {
namespace {

// Set once open(2) said there is no terminal to open: ENXIO without a controlling terminal,
// ENOENT where no /dev/tty exists. Neither changes while the process runs; other failures
// (no free descriptor) may pass, and are asked again.
std::atomic<int> noTerminal{0};

}  // namespace

int openControllingTerminal() {
  if (const int known = noTerminal.load(std::memory_order_relaxed); known != 0) {
    errno = known;
    return -1;
  }
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && (errno == ENXIO || errno == ENOENT)) {
    noTerminal.store(errno, std::memory_order_relaxed);
  }
  return fd;
}

}  // namespace host
