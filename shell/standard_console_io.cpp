#include "shell/standard_console_io.h"

#include <utility>

namespace shell {

void StandardConsoleIo::write(std::string_view text) {
  if (output_) {
    output_(text);
    return;
  }
  writeOutput(text);
}

std::optional<std::string> StandardConsoleIo::takeBufferedLine() {
  const std::size_t end = buffered_.find('\n');
  if (end == std::string::npos) {
    return std::nullopt;
  }
  std::string line = buffered_.substr(0, end);
  buffered_.erase(0, end + 1);
  if (line.ends_with('\r')) {
    line.pop_back();
  }
  return line;
}

InputLine StandardConsoleIo::readLine() {
  for (;;) {
    if (auto line = takeBufferedLine()) {
      // Typed lines are on the screen already; lines read from elsewhere are shown as if
      // typed, so that the transcript reads like a session.
      if (!inputIsConsole_) {
        writeLine(*line);
      }
      return {InputLine::Kind::line, std::move(*line)};
    }
    if (breakPending()) {
      // The console drops a half-typed line on Ctrl+C; so do we.
      buffered_.clear();
      return {InputLine::Kind::interrupted, {}};
    }
    if (endOfInput_) {
      if (buffered_.empty()) {
        return {InputLine::Kind::endOfInput, {}};
      }
      buffered_ += '\n';
      continue;
    }
    fillBuffer();
  }
}

}  // namespace shell
