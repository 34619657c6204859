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

// The canonical form of `candidate`, lexically normal, asked below the nearest directory of
// `here` or above it that holds it: those the host named free of links already.
std::optional<std::string> canonicalBelow(std::filesystem::path here,
                                          const std::filesystem::path& candidate) {
  for (;;) {
    const std::filesystem::path below = candidate.lexically_relative(here);
    if (!below.empty() && below != "." && *below.begin() != "..") {
      return canonicalDirectoryIn(hostText(here), hostText(below));
    }
    if (here == here.parent_path()) {
      return canonicalDirectory(hostText(candidate));
    }
    here = here.parent_path();
  }
}

}  // namespace

std::vector<std::string> systemDriveCandidates() {
  const auto executable = executablePath();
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

std::string systemDriveDirectory() {
  const auto executable = executablePath();
  if (!executable) {
    return {};
  }
  const std::filesystem::path here = executable->parent_path();
  for (const std::string& candidate : systemDriveCandidates()) {
    if (auto canonical = canonicalBelow(
            here, std::filesystem::path(std::u8string(candidate.begin(), candidate.end())))) {
      return std::move(*canonical);
    }
  }
  return {};
}

}  // namespace host
