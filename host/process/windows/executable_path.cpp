/*
 * Finds the running program's path by doubling the buffer until the whole name fits.
 */
#include "host/process/executable_path.h"

#include <windows.h>

#include <string>

namespace host {

std::optional<std::filesystem::path> executablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return std::nullopt;
    }
    // A cut-off name returns the full buffer size: 260 of 260 means another try with 520.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace host
