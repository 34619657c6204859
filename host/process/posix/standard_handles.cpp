#include "host/process/standard_handles.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace host {

void openClosedStandardHandles() noexcept {
  // One question for the three: poll(2) marks a number that is not open POLLNVAL, asks for no
  // event and, with no time to wait, waits for nothing.
  std::array<pollfd, 3> handles{
      {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
  if (::poll(handles.data(), handles.size(), 0) < 0) {
    for (pollfd& handle : handles) {
      handle.revents = ::fcntl(handle.fd, F_GETFD) < 0 && errno == EBADF ? POLLNVAL : 0;
    }
  }
  for (const pollfd& handle : handles) {
    if ((handle.revents & POLLNVAL) == 0) {
      continue;
    }
    // The lowest free number is this one: the ones below it are open by now.
    const int fd = handle.fd;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::close(opened);  // cannot happen unless another thread opened meanwhile
    }
  }
}

void loseOutputToClosedPipes() noexcept { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace host
