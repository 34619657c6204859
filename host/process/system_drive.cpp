#include "host/process/system_drive.h"

#include <filesystem>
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
  const std::vector<std::string> candidates = systemDriveCandidates();
  if (candidates.empty()) {
    return {};
  }
  // The first is z/ beside the program, one name in the directory the host named it in.
  const std::string here = hostText(executablePath()->parent_path());
  if (auto canonical = canonicalDirectoryIn(here, "z")) {
    return std::move(*canonical);
  }
  for (std::size_t index = 1; index < candidates.size(); ++index) {
    if (auto canonical = canonicalDirectory(candidates[index])) {
      return std::move(*canonical);
    }
  }
  return {};
}

}  // namespace host
