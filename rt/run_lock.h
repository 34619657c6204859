#pragma once
// Runs over one working directory take turns from the packet check to the counter's close, so
// that no two runs read the same counter: a second run waits, for the host's bounded time, and
// then gives up without having changed anything.
#include <functional>
#include <string_view>

#include "host/dos/dos.h"

namespace rt {

class RunLock {
 public:
  explicit RunLock(host::Dos& dos);

  // Run between tries while another run holds the lock: the step check, so that the break key
  // and signals still act during the wait.
  void setBetweenTries(std::function<void()> check) { betweenTries_ = std::move(check); }

  // Takes the lock of the directory holding the file `name`; raises error::directoryBusy when
  // another run held it for the whole wait. A directory that cannot be locked (one that does
  // not exist, or may not be read) is left unlocked: the run's own steps report what is wrong
  // with it.
  void lockDirectoryOf(std::string_view name);
  void unlock();

 private:
  host::Dos& dos_;
  std::function<void()> betweenTries_ = [] {};
};

}  // namespace rt
