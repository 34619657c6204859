#include "host/terminal/window_of_its_own.h"

#include <cctype>
#include <string_view>

namespace host {

bool isDesktopStart(unsigned consoleProcesses, const char* parentImage) {
  if (consoleProcesses != 1 || parentImage == nullptr) {
    return false;
  }
  // A scheduled task gets a console of its own too, and must never wait: only the desktop shell
  // (Explorer) starts a program for a person who then looks at its window.
  constexpr std::string_view shell = "explorer.exe";
  const std::string_view image(parentImage);
  if (image.size() != shell.size()) {
    return false;
  }
  for (std::size_t index = 0; index < shell.size(); ++index) {
    if (std::tolower(static_cast<unsigned char>(image[index])) != shell[index]) {
      return false;
    }
  }
  return true;
}

}  // namespace host
