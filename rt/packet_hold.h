#pragma once
// A packet that another process still has open for writing (an upload in progress) is never
// numbered: the run waits for the writer to close it, for the host's bounded time, and then
// gives up without having changed anything. Once no writer has it, it is held so until the
// rename is done, so that the file numbered is the file checked.
#include <functional>
#include <string_view>

#include "host/dos/dos.h"

namespace rt {

class PacketHold {
 public:
  explicit PacketHold(host::Dos& dos);

  // Run between tries while a writer has the packet: the step check, so that the break key and
  // signals still act during the wait.
  void setBetweenTries(std::function<void()> check) { betweenTries_ = std::move(check); }

  // Holds the file `name` against writers once none has it open; raises
  // error::packetIncomplete when one kept it open for the whole wait. A file that is missing,
  // or that the host cannot guard, is left to the run's own steps.
  void holdOnceWritten(std::string_view name);
  void release();

 private:
  host::Dos& dos_;
  std::function<void()> betweenTries_ = [] {};
};

}  // namespace rt
