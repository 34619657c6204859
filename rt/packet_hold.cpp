#include "rt/packet_hold.h"

#include "rt/bounded_retry.h"
#include "rt/run_error.h"

namespace rt {

PacketHold::PacketHold(host::Dos& dos) : dos_(dos) {}

void PacketHold::holdOnceWritten(std::string_view name) {
  // An upload ends when its writer closes the file.
  retryFor(dos_.lockWait(), error::packetIncomplete, betweenTries_, [&] {
    const host::DosResult<bool> held = dos_.holdAgainstWriters(name);
    return !held.ok() || held.value;
  });
}

void PacketHold::release() { dos_.releaseWriteHold(); }

}  // namespace rt
