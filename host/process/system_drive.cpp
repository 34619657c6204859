#include "host/process/system_drive.h"

#include <filesystem>
#include <system_error>

namespace host {

std::vector<std::string> systemDriveCandidates() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return {};
  }
  const std::filesystem::path here = executable.parent_path();
  // The build defines where the installed layout puts the system drive, seen from the programs.
  return {(here / "z").lexically_normal().string(),
          (here / BRIXSEL_SYSTEM_DRIVE_FROM_BINDIR).lexically_normal().string()};
}

std::string systemDriveDirectory() {
  std::error_code error;
  for (const std::string& candidate : systemDriveCandidates()) {
    if (std::filesystem::is_directory(candidate, error)) {
      return candidate;
    }
  }
  return {};
}

}  // namespace host
