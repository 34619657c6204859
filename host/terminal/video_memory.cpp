/*
 * Keeps a text screen as one vector of cells, row after row, which the drawing calls change at
 * once, so flush() has nothing left to send. Rows and columns count from 1 for callers; indexOf()
 * turns them into an offset without checking them, so each method checks or clamps its arguments
 * first.
 */
#include "host/terminal/video_memory.h"

#include <algorithm>

namespace host {

MemoryVideo::MemoryVideo(int columns, int rows, ScreenPosition start)
    : columns_(std::max(columns, 1)),
      rows_(std::max(rows, 2)),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)),
      cursor_(start) {}

// On an 80-column screen row 2, column 3 is 1 * 80 + 2, cell 82.
std::size_t MemoryVideo::indexOf(int row, int column) const {
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
         static_cast<std::size_t>(column - 1);
}

void MemoryVideo::writeCells(int row, int column, std::string_view bytes) {
  if (!validRow(row) || column < 1 || column > columns_) {
    return;
  }
  // At column 78 of 80 there is room for three bytes; the rest is dropped, as it would run on into
  // the next row.
  const std::size_t room = static_cast<std::size_t>(columns_ - column + 1);
  const std::size_t count = std::min(bytes.size(), room);
  Cell* target = &cells_[indexOf(row, column)];
  for (std::size_t i = 0; i < count; ++i) {
    target[i] = Cell{bytes[i], lightGreyOnBlack};
  }
}

void MemoryVideo::blankRow(int row) {
  const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(indexOf(row, 1));
  std::fill(first, first + columns_, Cell{});
}

void MemoryVideo::clearRows(int firstRow, int lastRow) {
  for (int row = std::max(firstRow, 1); row <= std::min(lastRow, rows_); ++row) {
    blankRow(row);
  }
}

void MemoryVideo::scrollUp(int firstRow, int lastRow) {
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, rows_);
  if (firstRow > lastRow) {
    return;
  }
  const auto begin = cells_.begin() + static_cast<std::ptrdiff_t>(indexOf(firstRow, 1));
  const auto end = cells_.begin() + static_cast<std::ptrdiff_t>(indexOf(lastRow, 1)) + columns_;
  // A forward copy suits this overlap, because the destination starts before the source. For a
  // single row the source is empty and only the blanking remains.
  std::copy(begin + columns_, end, begin);
  blankRow(lastRow);
}

std::string MemoryVideo::rowText(int row) const {
  std::string text;
  if (!validRow(row)) {
    return text;
  }
  text.reserve(static_cast<std::size_t>(columns_));
  for (int column = 1; column <= columns_; ++column) {
    text += cells_[indexOf(row, column)].character;
  }
  return text;
}

Cell MemoryVideo::cell(int row, int column) const {
  if (!validRow(row) || column < 1 || column > columns_) {
    return {};
  }
  return cells_[indexOf(row, column)];
}

}  // namespace host
