#include "support/run_lock_holder.h"

#include <windows.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "host/dos/windows/directory_lock.h"

namespace testing_support {

// A mutex is let go by the thread that took it: one thread holds it until told to let go.
struct RunLockHolder::Held {
  std::promise<void> letGo;
  std::thread holder;
};

RunLockHolder::RunLockHolder(const std::filesystem::path& directory)
    : held_(std::make_unique<Held>()) {
  std::promise<bool> taken;
  auto takenResult = taken.get_future();
  auto letGo = held_->letGo.get_future();
  held_->holder = std::thread(
      [directory, &taken](std::future<void> until) {
        host::DirectoryLock lock;
        DWORD error = 0;
        const bool mine = lock.tryLock(directory.wstring(), error) == std::optional<bool>(true);
        taken.set_value(mine);
        if (mine) {
          until.wait();
        }
      },
      std::move(letGo));
  if (!takenResult.get()) {
    held_->holder.join();
    throw std::runtime_error("cannot lock " + directory.string());
  }
}

RunLockHolder::~RunLockHolder() {
  release();
  held_->holder.join();
}

void RunLockHolder::release() {
  try {
    held_->letGo.set_value();
  } catch (const std::future_error&) {
    // let go already
  }
}

}  // namespace testing_support
