// What the PC's screen does with the bytes of a print: shown bytes go into the cells, control
// bytes move the cursor, ring, scroll or clear.
#include <algorithm>

#include "rt/console.h"
#include "rt/console_bytes.h"

namespace rt {
namespace {

using namespace console_bytes;

// Bytes below 32 that act instead of being shown; every other one shows its symbol.
bool isControl(unsigned char byte) {
  switch (byte) {
    case kBell:
    case kTab:
    case kLineFeed:
    case kHome:
    case kFormFeed:
    case kCarriageReturn:
    case kCursorRight:
    case kCursorLeft:
    case kCursorUp:
    case kCursorDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Runs of shown bytes go into the screen a row's rest at a time; control bytes act one by one.
// The screen is the same as writing every byte on its own.
void Console::writeOnScreen(std::string_view text) {
  std::size_t next = 0;
  while (next < text.size()) {
    const auto code = static_cast<unsigned char>(text[next]);
    if (isControl(code)) {
      controlByte(code);
      ++next;
      continue;
    }
    if (cursor_.column > width_) {
      lineEnd();
    }
    const auto room = static_cast<std::size_t>(width_ - cursor_.column + 1);
    std::size_t end = next;
    while (end < text.size() && end - next < room &&
           !isControl(static_cast<unsigned char>(text[end]))) {
      ++end;
    }
    video_.writeCells(cursor_.row, cursor_.column, text.substr(next, end - next));
    cursor_.column += static_cast<int>(end - next);
    next = end;
  }
}

void Console::writeCharacter(char byte) {
  if (cursor_.column > width_) {
    lineEnd();
  }
  video_.writeCells(cursor_.row, cursor_.column, std::string_view(&byte, 1));
  ++cursor_.column;
}

void Console::controlByte(unsigned char byte) {
  const int bottom = height_ - 1;
  switch (byte) {
    case kBell:
      video_.beep();
      return;
    case kTab:
      tabOnScreen();
      return;
    case kLineFeed:
    case kCarriageReturn:
      lineEnd();
      return;
    case kHome:
      cursor_ = {1, 1};
      return;
    case kFormFeed:
      clearAll();
      return;
    case kCursorRight:
      cursorRight();
      return;
    case kCursorLeft:
      cursorLeft();
      return;
    case kCursorUp:
      if (cursor_.row > 1) {
        --cursor_.row;
      }
      return;
    case kCursorDown:
      if (cursor_.row < bottom) {
        ++cursor_.row;
      }
      return;
    default:
      return;
  }
}

// At least one blank; a row's end stops it on screens whose width is no tab stop.
void Console::tabOnScreen() {
  do {
    writeCharacter(' ');
  } while (!isTabStop(cursor_.column) && cursor_.column <= width_);
}

void Console::cursorRight() {
  if (cursor_.column < width_) {
    ++cursor_.column;
  } else if (cursor_.row < height_ - 1) {
    cursor_ = {cursor_.row + 1, 1};
  }
}

void Console::cursorLeft() {
  if (cursor_.column > 1) {
    cursor_.column = std::min(cursor_.column - 1, width_);
  } else if (cursor_.row > 1) {
    cursor_ = {cursor_.row - 1, width_};
  }
}

}  // namespace rt
