/*
 * Takes an exclusive flock on a directory and keeps it until release() or destruction. The
 * constructor blocks while another open file description holds a lock there.
 */
#include "support/run_lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace testing_support {

struct RunLockHolder::Held {
  std::atomic<int> fd{-1};
};

RunLockHolder::RunLockHolder(const std::filesystem::path& directory)
    : held_(std::make_unique<Held>()) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    throw std::runtime_error("cannot lock " + directory.string());
  }
  held_->fd = fd;
}

RunLockHolder::~RunLockHolder() { release(); }

void RunLockHolder::release() {
  // The exchange hands the descriptor to one caller only, so release() followed by the destructor
  // closes it once.
  const int fd = held_->fd.exchange(-1);
  if (fd >= 0) {
    ::close(fd);
  }
}

}  // namespace testing_support
