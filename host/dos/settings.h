#pragma once
// The program's settings: the one table of the environment variables it reads, and what is
// said about a BRIXSEL_... variable that is none of them (a misspelt setting is otherwise met
// with silence and a misleading failure much later).
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host::settings {

struct Setting {
  std::string_view name;     // BRIXSEL_DRIVE_<letter> stands for the 25 drive settings
  std::string_view meaning;  // for --help and the check; empty for a name only programs pass
};

inline constexpr std::string_view drivePrefix = "BRIXSEL_DRIVE_";

// Every setting, in the order --help lists them.
std::span<const Setting> known();

// The setting an environment name is, in its one spelling (BRIXSEL_DRIVE_c is
// BRIXSEL_DRIVE_C; on a host whose names ignore case, brixsel_lock_wait is BRIXSEL_LOCK_WAIT);
// none when the name is no setting.
std::optional<std::string> settingOf(std::string_view name);

// Whether the name starts with BRIXSEL_ as the host compares names.
bool isOurs(std::string_view name);

// One line for standard error for every BRIXSEL_ entry of `environment` that is no setting,
// naming it and, where one is close, the setting it resembles:
// "BRIXSEL_DRVE_C: no such setting (BRIXSEL_DRIVE_C?)".
std::vector<std::string> unknownSettingLines(const std::vector<std::string>& environment);

}  // namespace host::settings
