// The console as the screen of a command carried out inside the program: what a terminal does
// with a program's output, with the console's cursor following it.
#include <algorithm>

#include "rt/console.h"
#include "rt/console_bytes.h"

namespace rt {
namespace {

using namespace console_bytes;

bool actsOnTerminal(unsigned char byte) {
  return byte == kBell || byte == kBackspace || byte == kTab || byte == kLineFeed ||
         byte == kCarriageReturn;
}

}  // namespace

void Console::followCommand() {
  adoptStartCursor();
  followingCommand_ = true;
}

void Console::commandOutput(std::string_view bytes) {
  if (redirected_) {
    writeCommandRedirected(bytes);
    return;
  }
  advanceCommandCursor(bytes, /*draw=*/true);
  finishOnScreen();
}

void Console::followCommandEcho(std::string_view bytes) {
  video_.noteOutsideWrite();
  advanceCommandCursor(bytes, /*draw=*/false);
  finishOnScreen();
}

// The interpreter's bytes as they are, as a program of its own writes them; the column is
// followed so that the run's next print knows whether it starts a line.
void Console::writeCommandRedirected(std::string_view bytes) {
  writeStandardOutput(bytes);
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code == kCarriageReturn || code == kLineFeed) {
      streamColumn_ = 1;
    } else if (code == kTab) {
      streamColumn_ = nextTabStop(streamColumn_);
    } else if (code == kBackspace) {
      streamColumn_ = std::max(streamColumn_ - 1, 1);
    } else if (code != kBell) {
      ++streamColumn_;
    }
  }
}

// A terminal wraps late: the cursor waits past the last column until the next shown byte, so
// a line of exactly the screen's width followed by CR LF takes one row, not two. Row H belongs
// to the command as much as the others; the console moves off it when it takes the screen back.
void Console::advanceCommandCursor(std::string_view bytes, bool draw) {
  std::size_t next = 0;
  while (next < bytes.size()) {
    const auto code = static_cast<unsigned char>(bytes[next]);
    if (actsOnTerminal(code)) {
      commandControlByte(code, draw);
      ++next;
      continue;
    }
    next = advanceCommandRun(bytes, next, draw);
  }
}

// The shown bytes from `next` up to a control byte or the row's end; returns where they end.
std::size_t Console::advanceCommandRun(std::string_view bytes, std::size_t next, bool draw) {
  if (cursor_.column > width_) {
    commandLineFeed(draw);
    cursor_.column = 1;
  }
  const auto room = static_cast<std::size_t>(width_ - cursor_.column + 1);
  std::size_t end = next;
  while (end < bytes.size() && end - next < room &&
         !actsOnTerminal(static_cast<unsigned char>(bytes[end]))) {
    ++end;
  }
  if (draw) {
    video_.writeCells(cursor_.row, cursor_.column, bytes.substr(next, end - next));
  }
  cursor_.column += static_cast<int>(end - next);
  return end;
}

void Console::commandControlByte(unsigned char code, bool draw) {
  switch (code) {
    case kBell:
      if (draw) {
        video_.beep();
      }
      return;
    case kBackspace:
      cursor_.column = std::max(std::min(cursor_.column, width_) - 1, 1);
      return;
    case kTab:
      cursor_.column = std::min(nextTabStop(std::min(cursor_.column, width_)), width_);
      return;
    case kLineFeed:
      // Output processing as terminals are normally set: a line feed also returns.
      commandLineFeed(draw);
      cursor_.column = 1;
      return;
    case kCarriageReturn:
      cursor_.column = 1;
      return;
    default:
      return;
  }
}

void Console::commandLineFeed(bool draw) {
  if (cursor_.row < height_) {
    ++cursor_.row;
    return;
  }
  if (draw) {
    video_.scrollUp(1, height_);
  }
}

}  // namespace rt
