#include "support/run_lock_holder.h"

#include <mutex>
#include <stdexcept>

#include "host/dos/run_lock_file.h"

namespace testing_support {

// The lock belongs to its open file, not to a thread: any thread may let go of it.
struct RunLockHolder::Held {
  std::mutex guard;
  host::RunLockFile lock;
};

RunLockHolder::RunLockHolder(const std::filesystem::path& directory)
    : held_(std::make_unique<Held>()) {
  const host::RunLockTry taken = held_->lock.tryLock(directory.string());
  if (taken.outcome != host::RunLockTry::Outcome::taken) {
    throw std::runtime_error("cannot lock " + directory.string() + ": " + taken.reason);
  }
}

RunLockHolder::~RunLockHolder() { release(); }

void RunLockHolder::release() {
  const std::lock_guard<std::mutex> hold(held_->guard);
  held_->lock.release();
}

}  // namespace testing_support
