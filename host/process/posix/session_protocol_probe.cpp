#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/process/session_channel.h"

namespace host {

bool speaksSessionProtocol(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // The header may straddle two reads: the tail of each read is kept in front of the next.
  const std::size_t overlap = sessionReportHeader.size() - 1;
  std::string window;
  char chunk[1 << 16];
  bool found = false;
  while (!found) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    window.append(chunk, static_cast<std::size_t>(got));
    found = window.find(sessionReportHeader) != std::string::npos;
    if (window.size() > overlap) {
      window.erase(0, window.size() - overlap);
    }
  }
  ::close(fd);
  return found;
}

}  // namespace host
