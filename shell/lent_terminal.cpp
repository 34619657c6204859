/*
 * Tells whether a command's words or its input redirection name the console device, splitting the
 * text at DOS separators and testing what follows the last backslash, slash or colon of a word.
 */
#include "shell/lent_terminal.h"

#include <algorithm>

#include "host/dos/dos_names.h"

namespace shell {
namespace {

bool isConsoleName(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  const std::string_view component = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return !component.empty() &&
         host::dos_names::deviceNamed(component) == host::dos_names::Device::console;
}

}  // namespace

bool namesTheConsole(std::string_view command, std::string_view input) {
  if (!input.empty() && isConsoleName(input)) {
    return true;
  }
  constexpr std::string_view separators = " \t,;=+";
  while (!command.empty()) {
    const std::size_t start = command.find_first_not_of(separators);
    if (start == std::string_view::npos) {
      return false;
    }
    command.remove_prefix(start);
    // The last word has no separator after it; npos is the largest size, so the minimum takes the
    // rest.
    const std::size_t length = std::min(command.find_first_of(separators), command.size());
    if (isConsoleName(command.substr(0, length))) {
      return true;
    }
    command.remove_prefix(length);
  }
  return false;
}

}  // namespace shell
