#include "app/interpreter_check.h"

#include <filesystem>

namespace app {
namespace {

constexpr std::string_view kSystemInterpreter = "Z:\\COMMAND.COM";

// The interpreter's file in a place, in the host's own style of path (backslashes on Windows).
std::string interpreterIn(const std::string& place) {
  const std::filesystem::path directory(std::u8string(place.begin(), place.end()));
  const std::u8string text = (directory / "command.com").make_preferred().u8string();
  return std::string(text.begin(), text.end());
}

std::string placesText(const std::vector<std::string>& places) {
  if (places.empty()) {
    return "beside the program (its own location is unknown)";
  }
  std::string text;
  for (std::size_t index = 0; index < places.size(); ++index) {
    if (index > 0) {
      text += index + 1 == places.size() ? " and " : ", ";
    }
    text += interpreterIn(places[index]);
  }
  return text;
}

}  // namespace

std::optional<std::string> missingInterpreter(host::Dos& dos, bool comspecSet,
                                              std::vector<std::string> (*lookedIn)()) {
  if (comspecSet) {
    return std::nullopt;  // the user's choice; a failure to start it is the run's to report
  }
  // The lookup that every command's start asks of the same name, made now and kept.
  if (dos.isBundledInterpreter(kSystemInterpreter)) {
    return std::nullopt;
  }
  const auto found = dos.attributes(kSystemInterpreter);
  if (found.ok() && (found.value & host::attribute::directory) == 0) {
    return std::nullopt;
  }
  return "brixsel: the command interpreter " + std::string(kSystemInterpreter) +
         " is missing (looked for " + placesText(lookedIn()) +
         "): reinstall brixsel, or set COMSPEC to an interpreter";
}

}  // namespace app
