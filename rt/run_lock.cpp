#include "rt/run_lock.h"

#include <chrono>
#include <string>
#include <thread>

#include "rt/run_error.h"

namespace rt {
namespace {

// Often enough that the waiting run follows the other within a blink, seldom enough to cost
// nothing.
constexpr auto kRetryInterval = std::chrono::milliseconds(20);

std::string refusalLine(const host::RunLockTry& attempt) {
  return "brixsel: " + attempt.directory + " cannot be locked for the run: " + attempt.reason +
         "; nothing was done (BRIXSEL_LOCK=none runs without the lock, for a file system that "
         "has none)";
}

}  // namespace

RunLock::RunLock(host::Dos& dos, ErrorTrap& trap) : dos_(dos), trap_(trap) {}

void RunLock::lockDirectoryOf(std::string_view name) {
  using Outcome = host::RunLockTry::Outcome;
  const auto deadline = std::chrono::steady_clock::now() + dos_.lockWait();
  for (;;) {
    const host::RunLockTry attempt = dos_.lockDirectoryOf(name);
    switch (attempt.outcome) {
      case Outcome::taken:
      case Outcome::unreachable:
        return;
      case Outcome::notWanted:
        noteUnlocked(attempt.directory);
        return;
      case Outcome::refused:
        throw RunError(error::lockRefused, refusalLine(attempt));
      case Outcome::heldElsewhere:
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      raiseError(error::directoryBusy);
    }
    betweenTries_();
    std::this_thread::sleep_for(kRetryInterval);
  }
}

void RunLock::unlock() { dos_.unlockDirectory(); }

void RunLock::noteUnlocked(const std::string& directory) {
  if (notedUnlocked_) {
    return;
  }
  notedUnlocked_ = true;
  trap_.addEndNote("brixsel: BRIXSEL_LOCK=none: the run in " + directory +
                   " took no lock; runs there at the same time may give two packets one number");
}

}  // namespace rt
