#include <algorithm>
#include <limits>

#include "host/dos/drive_dos.h"
#include "host/printer/environment_printer.h"

namespace host {
namespace {

constexpr std::size_t maxTransfer = std::numeric_limits<std::uint16_t>::max();

}  // namespace

std::uint16_t DriveDos::print(std::span<const std::uint8_t> bytes) {
  const std::size_t count = std::min(bytes.size(), maxTransfer);
  if (!printer_) {
    printer_ = openEnvironmentPrinter();
  }
  printer_->print(std::string_view(reinterpret_cast<const char*>(bytes.data()), count));
  return static_cast<std::uint16_t>(count);
}

DosStatus DriveDos::closeStandard(Handle handle) {
  if (standardClosed_[handle]) {
    return fail(DosError::invalidHandle);
  }
  standardClosed_[handle] = true;
  return {};
}

DosResult<std::uint16_t> DriveDos::writeOutcome(std::uint16_t written,
                                                const std::optional<DosCondition>& stopped) {
  if (!stopped || stopped->shortWrite) {
    return {written, {}};
  }
  return {written, fail(*stopped)};
}

}  // namespace host
