#include "rt/run_lock.h"

#include <chrono>
#include <thread>

#include "rt/run_error.h"

namespace rt {
namespace {

// Often enough that the waiting run follows the other within a blink, seldom enough to cost
// nothing.
constexpr auto kRetryInterval = std::chrono::milliseconds(20);

}  // namespace

RunLock::RunLock(host::Dos& dos) : dos_(dos) {}

void RunLock::lockDirectoryOf(std::string_view name) {
  const auto deadline = std::chrono::steady_clock::now() + dos_.lockWait();
  for (;;) {
    const host::DosResult<bool> taken = dos_.lockDirectoryOf(name);
    if (!taken.ok() || taken.value) {
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      raiseError(error::directoryBusy);
    }
    betweenTries_();
    std::this_thread::sleep_for(kRetryInterval);
  }
}

void RunLock::unlock() { dos_.unlockDirectory(); }

}  // namespace rt
