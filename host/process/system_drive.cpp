#include "host/process/system_drive.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "host/dos/host_directories.h"
#include "host/process/executable_path.h"

namespace host {
namespace {

// UTF-8 on Windows too, as every host path of the drive table.
std::string hostText(const std::filesystem::path& path) {
  const std::u8string text = path.lexically_normal().u8string();
  return std::string(text.begin(), text.end());
}

// The canonical form of `candidate` (lexically normal, as hostText makes it), asked below the
// nearest directory of `here` or above it that holds it: those the host named free of links.
std::optional<std::string> canonicalBelow(std::string here, const std::string& candidate) {
  const char separator = hostSeparator();
  for (;;) {
    const bool root = here.ends_with(separator);  // "/" or "C:\"
    const std::string prefix = root ? here : here + separator;
    if (candidate.size() > prefix.size() && candidate.starts_with(prefix)) {
      return canonicalDirectoryIn(here, candidate.substr(prefix.size()));
    }
    const std::size_t cut = here.find_last_of(separator);
    if (root || cut == std::string::npos) {
      return canonicalDirectory(candidate);
    }
    here.resize(cut == 0 ? 1 : cut);
  }
}

// What systemDriveCandidates() says, worked out once: the program's file does not move.
std::vector<std::string> candidatesOf(const std::optional<std::filesystem::path>& executable) {
  if (!executable) {
    return {};
  }
  const std::filesystem::path here = executable->parent_path();
  // The build defines where the installed layout puts the system drive, seen from the programs.
  std::vector<std::string> candidates{hostText(here / "z")};
  // Where both layouts are one place (the Windows zip), it is named once.
  const std::string installed = hostText(here / BRIXSEL_SYSTEM_DRIVE_FROM_BINDIR);
  if (installed != candidates.front()) {
    candidates.push_back(installed);
  }
  return candidates;
}

}  // namespace

std::vector<std::string> systemDriveCandidates() {
  static const std::vector<std::string> candidates = candidatesOf(executablePath());
  return candidates;
}

std::string systemDriveDirectory() {
  const auto executable = executablePath();
  if (!executable) {
    return {};
  }
  const std::string here = hostText(executable->parent_path());
  for (const std::string& candidate : systemDriveCandidates()) {
    if (auto canonical = canonicalBelow(here, candidate)) {
      return std::move(*canonical);
    }
  }
  return {};
}

}  // namespace host
