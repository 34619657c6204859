#include "host/process/command_tail.h"

#include <windows.h>

#include <string_view>

#include "host/common/windows/windows_text.h"

namespace host {

// The command line as the starting program wrote it, less the program's name: the run-time's
// splitting into arguments would take the quotes and backslashes of a DOS command away.
std::string commandTailOf(int /*argc*/, char** /*argv*/) {
  std::wstring_view line = GetCommandLineW();
  std::size_t at = 0;
  if (!line.empty() && line.front() == L'"') {
    const std::size_t closing = line.find(L'"', 1);
    at = closing == std::wstring_view::npos ? line.size() : closing + 1;
  } else {
    at = line.find_first_of(L" \t");
    at = at == std::wstring_view::npos ? line.size() : at;
  }
  line.remove_prefix(at);
  while (!line.empty() && (line.front() == L' ' || line.front() == L'\t')) {
    line.remove_prefix(1);
  }
  return dosBytesOfWide(line).value_or(std::string());
}

}  // namespace host
