/*
 * Draws the screen directly into the console's buffer, within the window the user sees. Cells,
 * clears and scrolls take effect at once, while the cursor's place, its visibility and the beep
 * are only noted and go out in flush(). Positions are relative to a window origin taken at
 * construction and again in cursor(), so calling cursor() after other output both finds the cursor
 * and lines up later drawing with a window that has moved.
 */
#include "host/terminal/windows/console_video.h"

#include <algorithm>
#include <string>

#include "host/common/pc_character_set.h"

namespace host {
namespace {

constexpr WORD kLightGreyOnBlack = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

}  // namespace

// Null for a missing handle or one that is no screen buffer, such as a redirected file.
std::unique_ptr<ConsoleVideo> ConsoleVideo::open(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (output == nullptr || !GetConsoleScreenBufferInfo(output, &screen)) {
    return nullptr;
  }
  return std::unique_ptr<ConsoleVideo>(new ConsoleVideo(output, screen));
}

ConsoleVideo::ConsoleVideo(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& screen)
    : output_(output) {
  takeWindow(screen);
  // What the console writes by itself (commands, the error trap) is light grey on black too.
  SetConsoleTextAttribute(output_, kLightGreyOnBlack);
}

// The window's edges are inclusive: Left 0 and Right 79 make 80 columns.
void ConsoleVideo::takeWindow(const CONSOLE_SCREEN_BUFFER_INFO& screen) {
  top_ = screen.srWindow.Top;
  left_ = screen.srWindow.Left;
  columns_ = std::max(1, screen.srWindow.Right - screen.srWindow.Left + 1);
  rows_ = std::max(2, screen.srWindow.Bottom - screen.srWindow.Top + 1);
}

// With the window's top at 100 and left at 0, row 3, column 5 becomes X 4, Y 102. The callers keep
// row and column in range.
COORD ConsoleVideo::cellAt(int row, int column) const {
  return COORD{static_cast<SHORT>(left_ + column - 1), static_cast<SHORT>(top_ + row - 1)};
}

void ConsoleVideo::writeCells(int row, int column, std::string_view bytes) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_ || bytes.empty()) {
    return;
  }
  const std::size_t count = std::min(bytes.size(), static_cast<std::size_t>(columns_ - column + 1));
  std::wstring glyphs;
  glyphs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    glyphs += static_cast<wchar_t>(pcCharacter(static_cast<std::uint8_t>(bytes[i])));
  }
  DWORD written = 0;
  const COORD at = cellAt(row, column);
  // Characters and colours are set by separate calls. Neither moves the console's cursor.
  WriteConsoleOutputCharacterW(output_, glyphs.data(), static_cast<DWORD>(count), at, &written);
  FillConsoleOutputAttribute(output_, kLightGreyOnBlack, static_cast<DWORD>(count), at, &written);
}

void ConsoleVideo::clearRows(int firstRow, int lastRow) {
  // Row by row, because the buffer may be wider than the window: one fill across several rows
  // would run into the cells beside it.
  for (int row = std::max(firstRow, 1); row <= std::min(lastRow, rows_); ++row) {
    DWORD written = 0;
    const COORD at = cellAt(row, 1);
    FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(columns_), at, &written);
    FillConsoleOutputAttribute(output_, kLightGreyOnBlack, static_cast<DWORD>(columns_), at,
                               &written);
  }
}

void ConsoleVideo::scrollUp(int firstRow, int lastRow) {
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, rows_);
  // A single row has nothing to move and is just blanked; for a reversed range the loop in
  // clearRows() does not run.
  if (firstRow >= lastRow) {
    clearRows(firstRow, lastRow);
    return;
  }
  // The rows move up one; clipped to the area, the first one falls off and the last is
  // filled with blanks.
  const SMALL_RECT area{static_cast<SHORT>(left_), static_cast<SHORT>(top_ + firstRow - 1),
                        static_cast<SHORT>(left_ + columns_ - 1),
                        static_cast<SHORT>(top_ + lastRow - 1)};
  const COORD destination{static_cast<SHORT>(left_), static_cast<SHORT>(top_ + firstRow - 2)};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = kLightGreyOnBlack;
  ScrollConsoleScreenBufferW(output_, &area, &area, destination, &fill);
}

// A flag, not a count: several beeps before one flush() sound once.
void ConsoleVideo::beep() { beepPending_ = true; }

void ConsoleVideo::placeCursor(ScreenPosition at) {
  placed_ = ScreenPosition{std::clamp(at.row, 1, rows_), std::clamp(at.column, 1, columns_)};
  placeDirty_ = true;
}

void ConsoleVideo::flush() {
  if (placed_ && placeDirty_) {
    SetConsoleCursorPosition(output_, cellAt(placed_->row, placed_->column));
  }
  placeDirty_ = false;
  if (consoleVisible_ != wantVisible_) {
    CONSOLE_CURSOR_INFO info{};
    // Read first so that the cursor keeps its size; only the visibility is changed.
    if (GetConsoleCursorInfo(output_, &info)) {
      info.bVisible = wantVisible_ ? TRUE : FALSE;
      SetConsoleCursorInfo(output_, &info);
    }
    consoleVisible_ = wantVisible_;
  }
  if (beepPending_) {
    beepPending_ = false;
    DWORD written = 0;
    WriteConsoleW(output_, L"\a", 1, &written, nullptr);
  }
}

ScreenPosition ConsoleVideo::cursor() {
  // A placement still pending must reach the console first, or the position read below would be
  // the old one.
  flush();
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!GetConsoleScreenBufferInfo(output_, &screen)) {
    return placed_.value_or(ScreenPosition{});
  }
  // A command may have scrolled the window; the screen is the window as it is now.
  takeWindow(screen);
  // Measured from the origin just taken: Y 124 under a top of 100 is row 25. The cursor may lie
  // outside the window, hence the clamp.
  const int row = screen.dwCursorPosition.Y - top_ + 1;
  const int column = screen.dwCursorPosition.X - left_ + 1;
  placed_ = ScreenPosition{std::clamp(row, 1, rows_), std::clamp(column, 1, columns_)};
  // A command may have shown or hidden the cursor. The empty value differs from both settings, so
  // the next flush() sends the visibility again.
  consoleVisible_.reset();
  return *placed_;
}

}  // namespace host
