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
  if (editsLines_) {
    return readEditedLine();
  }
  // Typed lines are on the screen already; lines read from elsewhere are shown as if typed,
  // so that the transcript reads like a session.
  return nextLine(!inputIsConsole_);
}

std::optional<char> StandardConsoleIo::readKey() {
  const InputLine line = nextLine(false);
  if (line.kind != InputLine::Kind::line) {
    return std::nullopt;
  }
  return line.text.empty() ? '\r' : line.text.front();
}

InputLine StandardConsoleIo::readEditedLine() {
  editor_.start();
  for (;;) {
    const std::optional<host::KeyPress> key = readKeyPress();
    if (!key) {
      if (breakPending()) {
        return {InputLine::Kind::interrupted, {}};
      }
      return {InputLine::Kind::endOfInput, {}};
    }
    if (key->key == host::EditingKey::endOfInput && editor_.line().empty()) {
      return {InputLine::Kind::endOfInput, {}};
    }
    std::string echo;
    const bool done = editor_.press(*key, echo);
    if (!echo.empty()) {
      write(echo);
    }
    if (done) {
      return {InputLine::Kind::line, editor_.line()};
    }
  }
}

InputLine StandardConsoleIo::nextLine(bool shown) {
  for (;;) {
    if (auto line = takeBufferedLine()) {
      if (shown) {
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
