#include "host/dos/settings.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "host/dos/dos_names.h"
#include "host/dos/host_directories.h"

namespace host::settings {
namespace {

constexpr std::string_view ourPrefix = "BRIXSEL_";
constexpr std::string_view driveFamily = "BRIXSEL_DRIVE_<letter>";

// The meanings fit one line of --help beside the longest name.
constexpr std::array kKnown{
    Setting{driveFamily, "directory of drive A: to Y: (default: C: is here)"},
    Setting{"BRIXSEL_LOCK_WAIT", "seconds to wait for another run (default 60)"},
    Setting{"BRIXSEL_LOCK", "none: the file system has no locks"},
    Setting{"BRIXSEL_LPT1", "the printer: a file, a device or |command"},
    // The channel between the program and the interpreter it starts; no user sets it.
    Setting{"BRIXSEL_SESSION_FD", ""},
};

// Drive Z: is the system drive: its setting is known, and refused when the drives are read.
constexpr std::size_t kDriveLetters = 26;
// Farther than this and a name resembles nothing: BRIXSEL_DRVE_C and BRIXSEL_DRIVE_CC are one
// slip away, BRIXSEL_FOO is none of ours.
constexpr std::size_t kCloseEnough = 2;

using dos_names::toUpper;

// The name as settings are compared: upper case where the host ignores case.
std::string comparable(std::string_view name) {
  return environmentNamesIgnoreCase() ? toUpper(name) : std::string(name);
}

// Every concrete setting name, the drives spelled out.
std::vector<std::string> concreteNames() {
  std::vector<std::string> names;
  for (const Setting& setting : kKnown) {
    if (setting.name != driveFamily) {
      names.emplace_back(setting.name);
      continue;
    }
    for (std::size_t letter = 0; letter < kDriveLetters; ++letter) {
      names.push_back(std::string(drivePrefix) + static_cast<char>('A' + letter));
    }
  }
  return names;
}

// Edits (insert, delete, replace) from one name to the other, case ignored: a slip of the
// shift key is a slip like any other.
std::size_t distance(std::string_view from, std::string_view to) {
  std::vector<std::size_t> row(to.size() + 1);
  for (std::size_t j = 0; j <= to.size(); ++j) {
    row[j] = j;
  }
  for (std::size_t i = 1; i <= from.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t replace = diagonal + (toUpper(from[i - 1]) == toUpper(to[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, replace});
      diagonal = above;
    }
  }
  return row[to.size()];
}

std::optional<std::string> closestSetting(std::string_view name) {
  std::optional<std::string> closest;
  std::size_t best = kCloseEnough + 1;
  for (const std::string& candidate : concreteNames()) {
    const std::size_t d = distance(name, candidate);
    if (d < best) {
      best = d;
      closest = candidate;
    }
  }
  return closest;
}

}  // namespace

std::span<const Setting> known() { return kKnown; }

// Every variable of the environment is asked, at every start: the prefix is compared where the
// name lies, not in a copy.
bool isOurs(std::string_view name) {
  if (name.size() < ourPrefix.size()) {
    return false;
  }
  const bool ignoreCase = environmentNamesIgnoreCase();
  for (std::size_t at = 0; at < ourPrefix.size(); ++at) {
    if ((ignoreCase ? toUpper(name[at]) : name[at]) != ourPrefix[at]) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> settingOf(std::string_view name) {
  if (!isOurs(name)) {
    return std::nullopt;  // every setting's name begins with our prefix
  }
  std::string spelled = comparable(name);
  if (spelled.size() == drivePrefix.size() + 1 && spelled.starts_with(drivePrefix)) {
    // A drive letter in either case names the same drive, as it does on Windows.
    spelled.back() = toUpper(spelled.back());
    if (spelled.back() >= 'A' && spelled.back() <= 'Z') {
      return spelled;
    }
    return std::nullopt;
  }
  for (const Setting& setting : kKnown) {
    if (setting.name != driveFamily && spelled == setting.name) {
      return spelled;
    }
  }
  return std::nullopt;
}

std::vector<std::string> unknownSettingLines(const std::vector<std::string>& environment) {
  std::vector<std::string> lines;
  for (const std::string& entry : environment) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (!isOurs(name) || settingOf(name)) {
      continue;
    }
    std::string line = std::string(name) + ": no such setting";
    if (const auto close = closestSetting(name)) {
      line += " (" + *close + "?)";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace host::settings
