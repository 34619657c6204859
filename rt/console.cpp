#include "rt/console.h"

#include <algorithm>

#include "rt/console_bytes.h"
#include "rt/run_error.h"

namespace rt {

namespace {

using namespace console_bytes;

}  // namespace

Console::Console(host::Video& video, host::Dos& dos, bool redirected)
    : video_(video),
      dos_(dos),
      redirected_(redirected),
      width_(video.columns()),
      height_(video.rows()) {
  // Goes out with the first update; the cursor is shown again around commands and at the end.
  video_.showCursor(false);
}

host::ScreenPosition Console::cursor() const {
  adoptStartCursor();
  return cursor_;
}

void Console::adoptStartCursor() const {
  if (startKnown_) {
    return;
  }
  startKnown_ = true;
  const host::ScreenPosition found = video_.cursor();
  cursor_.row = std::clamp(found.row, 1, height_);
  cursor_.column = std::clamp(found.column, 1, width_);
  // Row H is outside the view area: the console starts on the row above, which is made free.
  if (cursor_.row == height_) {
    cursor_.row = height_ - 1;
    pendingScroll_ = true;
  }
}

void Console::beginScreenUse() {
  adoptStartCursor();
  if (pendingScroll_) {
    pendingScroll_ = false;
    video_.scrollUp(1, height_ - 1);
  }
}

host::ScreenPosition Console::shownPosition() const {
  return {cursor_.row, std::min(cursor_.column, width_)};
}

// The screen's cursor, hidden or not, always stands at the console's position, so that what
// the error trap writes straight to standard output appears there.
void Console::finishOnScreen() {
  video_.placeCursor(shownPosition());
  video_.flush();
}

void Console::clearScreen() {
  // Clearing makes the start position and its pending scroll irrelevant.
  startKnown_ = true;
  pendingScroll_ = false;
  clearAll();
  finishOnScreen();
}

void Console::clearAll() {
  video_.clearRows(1, height_ - 1);
  video_.clearRows(height_, height_);
  cursor_ = {1, 1};
}

void Console::placeCursor(std::int16_t row, std::int16_t column) {
  if (row < 1 || row > height_ || column < 1 || column > width_) {
    raiseError(error::illegalFunctionCall);
  }
  beginScreenUse();
  cursor_ = {row, column};
  finishOnScreen();
}

void Console::printText(std::string_view text) { print(text, false); }

void Console::printLine(std::string_view text) { print(text, true); }

void Console::printNumberLine(std::int16_t value) { print(numberText(value), true); }

std::string Console::numberText(std::int16_t value) {
  const int wide = value;
  std::string text(1, wide < 0 ? '-' : ' ');
  text += std::to_string(wide < 0 ? -wide : wide);
  text += ' ';
  return text;
}

bool Console::needsFitBreak(std::size_t length, int column) const {
  if (column == 1 || length == 0) {
    return false;
  }
  const long left = static_cast<long>(width_) - column + 1;
  return static_cast<long>(length) > left;
}

void Console::print(std::string_view text, bool endLine) {
  if (redirected_) {
    const bool fitBreak = needsFitBreak(text.size(), streamColumn_);
    printRedirected(text, fitBreak, endLine);
    echo(text, fitBreak, endLine);
    return;
  }
  beginScreenUse();
  const bool fitBreak = needsFitBreak(text.size(), cursor_.column);
  printToScreen(text, fitBreak, endLine);
  echo(text, fitBreak, endLine);
}

void Console::printToScreen(std::string_view text, bool fitBreak, bool endLine) {
  if (fitBreak) {
    lineEnd();
  }
  writeOnScreen(text);
  if (endLine) {
    lineEnd();
  }
  finishOnScreen();
}

// The whole print becomes one write; a failed or short write loses the characters, as a full
// disk would, and the run goes on.
void Console::printRedirected(std::string_view text, bool fitBreak, bool endLine) {
  outBuffer_.clear();
  if (fitBreak) {
    outBuffer_ += kLineEnd;
    streamColumn_ = 1;
  }
  for (const char byte : text) {
    streamByte(byte);
  }
  if (endLine) {
    outBuffer_ += kLineEnd;
    streamColumn_ = 1;
  }
  writeStandardOutput(outBuffer_);
  video_.flush();
}

// One byte of a print into the stream, the column followed.
void Console::streamByte(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  if (code == kCarriageReturn || code == kLineFeed) {
    outBuffer_ += kLineEnd;
    streamColumn_ = 1;
    return;
  }
  outBuffer_ += byte;
  if (code == kHome || code == kFormFeed) {
    streamColumn_ = 1;
  } else if (code == kTab) {
    streamColumn_ = nextTabStop(streamColumn_);
  } else {
    ++streamColumn_;
  }
}

// A DOS write carries at most 65535 bytes; longer prints (a text full of line ends) take more
// than one. What a failed or short write leaves is lost, as for every print into a standard
// output nobody takes.
void Console::writeStandardOutput(std::string_view bytes) {
  constexpr std::size_t kMaxWrite = 0xFFFF;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t count = std::min(kMaxWrite, bytes.size() - done);
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data() + done);
    const auto written = dos_.write(host::standardOutput, {first, count});
    if (!written.ok() || written.value != count) {
      return;
    }
    done += count;
  }
}

void Console::echo(std::string_view text, bool fitBreak, bool endLine) {
  if (echo_ == nullptr) {
    return;
  }
  echoBuffer_.clear();
  if (fitBreak) {
    echoBuffer_ += kLineEnd;
  }
  echoBuffer_ += text;
  if (endLine) {
    echoBuffer_ += kLineEnd;
  }
  if (!echoBuffer_.empty()) {
    echo_->echo(echoBuffer_);
  }
}

void Console::lineEnd() {
  const int bottom = height_ - 1;
  if (cursor_.row >= bottom) {
    video_.scrollUp(1, bottom);
    cursor_ = {bottom, 1};
    return;
  }
  cursor_ = {cursor_.row + 1, 1};
}

void Console::followDirectLineEnd() {
  video_.noteOutsideWrite();
  adoptStartCursor();
  const int bottom = height_ - 1;
  cursor_ = {std::min(cursor_.row + 1, bottom), 1};
  streamColumn_ = 1;
  finishOnScreen();
}

void Console::followDirectText(std::size_t length) {
  video_.noteOutsideWrite();
  adoptStartCursor();
  // Far more than any direct text; keeps the sums below in range.
  constexpr std::size_t kLongest = 0x7FFF;
  const auto advance = static_cast<int>(std::min(length, kLongest));
  streamColumn_ += advance;
  // The screen wraps the text at its last column and scrolls the view area at its bottom, as
  // for the console's own text: on a narrow screen a report takes several rows, and what
  // follows must start below all of them.
  const int used = cursor_.column - 1 + advance;
  if (used <= width_) {
    cursor_.column = used + 1;
  } else {
    const int bottom = height_ - 1;
    cursor_.row = std::min(cursor_.row + (used - 1) / width_, std::max(bottom, cursor_.row));
    cursor_.column = (used - 1) % width_ + 2;
  }
  finishOnScreen();
}

void Console::handOver() {
  adoptStartCursor();
  video_.placeCursor(shownPosition());
  video_.showCursor(true);
  video_.flush();
}

void Console::takeBack() {
  if (followingCommand_) {
    followingCommand_ = false;
  } else {
    const host::ScreenPosition found = video_.cursor();
    startKnown_ = true;
    pendingScroll_ = false;
    cursor_.row = std::clamp(found.row, 1, height_);
    cursor_.column = std::clamp(found.column, 1, width_);
  }
  video_.showCursor(false);
  if (cursor_.row == height_) {
    lineEnd();
  }
  finishOnScreen();
}

void Console::restoreCursor() {
  // A console that never touched the screen leaves its cursor where it is.
  if (startKnown_) {
    video_.placeCursor(shownPosition());
  }
  video_.showCursor(true);
  video_.flush();
}

}  // namespace rt
