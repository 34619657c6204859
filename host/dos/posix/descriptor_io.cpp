/*
 * Turns an access mode into open() flags and writes whole buffers across short writes and
 * interrupting signals.
 */
#include "host/dos/posix/descriptor_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/terminal/posix/termination_signals.h"

namespace host {

int openFlags(Access access) {
  switch (access) {
    case Access::read:
      return O_RDONLY;
    case Access::write:
      return O_WRONLY;
    case Access::readWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

std::pair<std::size_t, int> writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t written = ::write(fd, bytes + done, count - done);
    if (written < 0) {
      if (errno == EINTR) {
        // A SIGTERM must not wait for a reader that may never come.
        endIfTerminationRequested();
        continue;
      }
      return {done, errno};
    }
    // Zero for a nonempty request sets no errno and could repeat forever, so it ends as a full
    // disk.
    if (written == 0) {
      return {done, ENOSPC};
    }
    // A short write only moves done on; the next pass sends the rest.
    done += static_cast<std::size_t>(written);
  }
  return {done, 0};
}

}  // namespace host
