#include "rt/packet_hold.h"

#include <chrono>
#include <thread>

#include "rt/run_error.h"

namespace rt {
namespace {

// An upload ends when its writer closes the file: looked at often enough that the run follows
// within a blink, seldom enough to cost nothing.
constexpr auto kRetryInterval = std::chrono::milliseconds(20);

}  // namespace

PacketHold::PacketHold(host::Dos& dos) : dos_(dos) {}

void PacketHold::holdOnceWritten(std::string_view name) {
  const auto deadline = std::chrono::steady_clock::now() + dos_.lockWait();
  for (;;) {
    const host::DosResult<bool> held = dos_.holdAgainstWriters(name);
    if (!held.ok() || held.value) {
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      raiseError(error::packetIncomplete);
    }
    betweenTries_();
    std::this_thread::sleep_for(kRetryInterval);
  }
}

void PacketHold::release() { dos_.releaseWriteHold(); }

}  // namespace rt
