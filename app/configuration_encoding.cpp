#include "app/configuration_encoding.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "host/dos/host_directories.h"

namespace app {
namespace {

// What the first bytes of the file say about its form; empty when they are plain text.
std::string formOf(const std::array<std::uint8_t, 3>& first, std::uint16_t length) {
  if (length >= 3 && first[0] == 0xEF && first[1] == 0xBB && first[2] == 0xBF) {
    return "begins with a UTF-8 byte-order mark";
  }
  if (length >= 2 &&
      ((first[0] == 0xFF && first[1] == 0xFE) || (first[0] == 0xFE && first[1] == 0xFF))) {
    return "is saved as UTF-16";
  }
  // Without a mark: every character of a drive line such as "C:" is followed or preceded by a
  // NUL, which no configuration of plain text holds.
  if (length >= 2 && (first[0] == 0) != (first[1] == 0)) {
    return "is saved as UTF-16";
  }
  return {};
}

// A regular file read without fault is kept, at its start still, for the run to read it from
// there; anything else is closed, and the run meets it on its own.
void keepForTheRun(host::HostDos& dos, std::string_view name, host::Handle handle, bool readWell) {
  const auto information = dos.deviceInformation(handle);
  const bool regular = information.ok() && (information.value & host::device::isDevice) == 0;
  if (readWell && regular) {
    dos.keepForNextOpen(name, handle);
    return;
  }
  host::ignoreStatus(dos.close(handle));  // read only: nothing to lose at its close
}

}  // namespace

std::optional<std::string> configurationEncodingProblem(host::HostDos& dos) {
  constexpr std::string_view kName = "BRIXSEL.CFG";
  const auto opened = dos.open(kName, host::Access::read);
  if (!opened.ok()) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 3> first{};
  const auto got = dos.readFromStart(opened.value, first);
  const std::string form = got.ok() ? formOf(first, got.value) : std::string();
  if (form.empty()) {
    keepForTheRun(dos, kName, opened.value, got.ok());
    return std::nullopt;
  }
  host::ignoreStatus(dos.close(opened.value));  // read only: nothing to lose at its close
  return "brixsel.cfg in " + host::workingDirectory().value_or(".") + " " + form +
         ": save it as plain text (ANSI/ASCII) and run again (nothing was done)";
}

}  // namespace app
