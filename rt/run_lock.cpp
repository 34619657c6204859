/*
 * Asks the host for the lock on a file's directory again and again until an attempt settles the
 * matter or the allowed wait runs out. A refusal becomes a RunError whose text carries the
 * directory and the reason, while a lock that is turned off lets the run go on and leaves one end
 * note with the ErrorTrap.
 */
#include "rt/run_lock.h"

#include <string>

#include "rt/bounded_retry.h"
#include "rt/run_error.h"

namespace rt {
namespace {

std::string refusalLine(const host::RunLockTry& attempt) {
  return "brixsel: " + attempt.directory + " cannot be locked for the run: " + attempt.reason +
         "; nothing was done (BRIXSEL_LOCK=none runs without the lock, for a file system that "
         "has none)";
}

}  // namespace

RunLock::RunLock(host::Dos& dos, ErrorTrap& trap) : dos_(dos), trap_(trap) {}

void RunLock::lockDirectoryOf(std::string_view name) {
  using Outcome = host::RunLockTry::Outcome;
  // Returning true ends the tries; false, reached only while the lock is held elsewhere, asks for
  // another.
  retryFor(dos_.lockWait(), error::directoryBusy, betweenTries_, [&] {
    const host::RunLockTry attempt = dos_.lockDirectoryOf(name);
    switch (attempt.outcome) {
      case Outcome::taken:
      case Outcome::unreachable:
        return true;
      case Outcome::notWanted:
        noteUnlocked(attempt.directory);
        return true;
      case Outcome::refused:
        throw RunError(error::lockRefused, refusalLine(attempt));
      case Outcome::heldElsewhere:
        break;
    }
    return false;
  });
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
