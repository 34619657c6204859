// DosPosix's hold of a file against writers, kept apart from the rest of its services.
#include "host/dos/posix/dos_posix.h"

namespace host {

DosResult<bool> DosPosix::holdAgainstWriters(std::string_view path) {
  auto place = locate(path);
  if (!place.ok()) {
    return failed<bool>(place.status);
  }
  if (place.value.device || place.value.hostName.empty()) {
    return {true, {}};  // nothing to guard: the run's own open of it reports what it is
  }
  const std::string full = place.value.full();
  const auto open = [&](int flags) {
    return beneath_.open(full, flags, 0, LastLink::follow, false, nullptr);
  };
  return {writerHold_.take(open) != WriterHoldOutcome::writerOpen, {}};
}

}  // namespace host
