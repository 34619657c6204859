#include "app/configuration_encoding.h"

#include <array>
#include <cstdint>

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

}  // namespace

std::optional<std::string> configurationEncodingProblem(host::Dos& dos,
                                                        const std::string& startDirectory) {
  const auto opened = dos.open("BRIXSEL.CFG", host::Access::read);
  if (!opened.ok()) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 3> first{};
  const auto got = dos.read(opened.value, first);
  host::ignoreStatus(dos.close(opened.value));  // read only: nothing to lose at its close
  const std::string form = got.ok() ? formOf(first, got.value) : std::string();
  if (form.empty()) {
    return std::nullopt;
  }
  return "brixsel.cfg in " + startDirectory + " " + form +
         ": save it as plain text (ANSI/ASCII) and run again (nothing was done)";
}

}  // namespace app
