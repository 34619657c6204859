/*
 * Asks the kernel for the running program through the /proc/self/exe link; any failure gives no
 * path.
 */
#include "host/process/executable_path.h"

#include <system_error>

namespace host {

std::optional<std::filesystem::path> executablePath() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::nullopt;
  }
  return executable;
}

}  // namespace host
