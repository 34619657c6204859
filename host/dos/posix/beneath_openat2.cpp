#include "host/dos/posix/beneath_openat2.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace host {
namespace {

// Set once a kernel (or a sandbox's filter) has said it has no openat2.
bool openat2Missing = false;

}  // namespace

int openBeneathWithoutLinks(int directory, const std::string& relative, int flags, mode_t mode) {
  if (openat2Missing) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, directory, relative.c_str(), &how, sizeof how);
    if (fd >= 0) {
      return static_cast<int>(fd);
    }
    if (errno == EINTR) {
      continue;
    }
    // A kernel before 5.6, a filter that forbids the call, or flags it does not know.
    if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
      openat2Missing = openat2Missing || errno != EPERM;
      errno = ENOSYS;
    }
    return -1;
  }
}

}  // namespace host
