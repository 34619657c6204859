#include "host/process/system_drive.h"

#include <filesystem>
#include <system_error>

namespace host {

std::string systemDriveDirectory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return {};
  }
  const std::filesystem::path here = executable.parent_path();
  for (const auto& candidate : {here / "z", here / ".." / "share" / "brixsel" / "z"}) {
    if (std::filesystem::is_directory(candidate, error)) {
      return candidate.lexically_normal().string();
    }
  }
  return {};
}

}  // namespace host
