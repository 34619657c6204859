#include "host/process/standard_handles.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace host {

void openClosedStandardHandles() noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
      continue;
    }
    // The lowest free number is this one: the ones below it are open by now.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::close(opened);  // cannot happen unless another thread opened meanwhile
    }
  }
}

void loseOutputToClosedPipes() noexcept { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace host
