#pragma once
// Runs over one working directory take turns from the packet check to the counter's close, so
// that no two runs read the same counter: a second run waits, for the host's bounded time, and
// then gives up without having changed anything. The lock fails closed: one that cannot be had
// at all stops the run before its first change, unless the sysop turned it off.
#include <functional>
#include <string_view>

#include "host/dos/dos.h"
#include "rt/error_trap.h"

namespace rt {

class RunLock {
 public:
  RunLock(host::Dos& dos, ErrorTrap& trap);

  // Run between tries while another run holds the lock: the step check, so that the break key
  // and signals still act during the wait.
  void setBetweenTries(std::function<void()> check) { betweenTries_ = std::move(check); }

  // Takes the lock of the directory holding the file `name`. Raises error::directoryBusy when
  // another run held it for the whole wait, and error::lockRefused (with the line naming the
  // directory and the reason) when it cannot be had at all. A directory the host cannot reach
  // is left unlocked: the run's own steps fail there before anything changes. With the lock
  // turned off the run goes on and says so on standard error at its end.
  void lockDirectoryOf(std::string_view name);
  void unlock();

 private:
  void noteUnlocked(const std::string& directory);

  host::Dos& dos_;
  ErrorTrap& trap_;
  std::function<void()> betweenTries_ = [] {};
  bool notedUnlocked_ = false;
};

}  // namespace rt
