#include "host/process/executable_path.h"

#include <unistd.h>

#include <climits>
#include <string>

namespace host {
namespace {

// One readlink(2): the kernel's name of the file, already free of links.
std::optional<std::filesystem::path> readExecutablePath() {
  std::string text(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", text.data(), text.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
    return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(length));
  return std::filesystem::path(text);
}

}  // namespace

std::optional<std::filesystem::path> executablePath() {
  // The program's file is where it was when the process began: asked once, whoever asks.
  static const std::optional<std::filesystem::path> executable = readExecutablePath();
  return executable;
}

}  // namespace host
