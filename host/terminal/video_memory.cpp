/*
 * Keeps a text screen as one vector of cells, row after row, and carries out writes, clears and
 * scrolls on it directly, so nothing waits for a flush. Rows and columns count from 1 at the
 * interface and become an offset in one function, which checks nothing: its callers check or clamp
 * first. The number of cells is fixed at construction, and writing cells does not move the stored
 * cursor.
 */
#include "host/terminal/video_memory.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

// Blank cells to copy from: a copy of their bytes costs less than setting cell after cell.
constexpr std::size_t kBlankRun = 256;
constexpr std::array<Cell, kBlankRun> kBlanks{};

void blankCells(Cell* cells, std::size_t count) {
  while (count > 0) {
    const std::size_t now = std::min(count, kBlankRun);
    std::copy_n(kBlanks.begin(), now, cells);
    cells += now;
    count -= now;
  }
}

}  // namespace

// Asking for 0 by 0 gives 1 column and 2 rows. The start position is stored as given, not clamped
// to the size.
MemoryVideo::MemoryVideo(int columns, int rows, ScreenPosition start)
    : columns_(std::max(columns, 1)), rows_(std::max(rows, 2)), cursor_(start) {
  const std::size_t count = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  cells_.reserve(count);
  // The default 80 by 25 is 2000 cells: seven runs of 256 and one of 208.
  while (cells_.size() < count) {
    const auto now = static_cast<std::ptrdiff_t>(std::min(count - cells_.size(), kBlankRun));
    cells_.insert(cells_.end(), kBlanks.begin(), kBlanks.begin() + now);
  }
}

// On 80 columns, row 2, column 3 gives 1 * 80 + 2 = 82.
std::size_t MemoryVideo::indexOf(int row, int column) const {
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
         static_cast<std::size_t>(column - 1);
}

void MemoryVideo::writeCells(int row, int column, std::string_view bytes) {
  if (!validRow(row) || column < 1 || column > columns_) {
    return;
  }
  // From column 78 of 80 there is room for 3 bytes; more would run into the next row, which
  // follows directly in the vector.
  const std::size_t room = static_cast<std::size_t>(columns_ - column + 1);
  const std::size_t count = std::min(bytes.size(), room);
  Cell* target = &cells_[indexOf(row, column)];
  for (std::size_t i = 0; i < count; ++i) {
    target[i] = Cell{bytes[i], lightGreyOnBlack};
  }
}

void MemoryVideo::blankRow(int row) {
  blankCells(&cells_[indexOf(row, 1)], static_cast<std::size_t>(columns_));
}

void MemoryVideo::clearRows(int firstRow, int lastRow) {
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, rows_);
  if (firstRow > lastRow) {
    return;
  }
  // The rows follow each other in the cells: one run of blanks.
  const auto rows = static_cast<std::size_t>(lastRow - firstRow + 1);
  blankCells(&cells_[indexOf(firstRow, 1)], rows * static_cast<std::size_t>(columns_));
}

void MemoryVideo::scrollUp(int firstRow, int lastRow) {
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, rows_);
  if (firstRow > lastRow) {
    return;
  }
  const auto begin = cells_.begin() + static_cast<std::ptrdiff_t>(indexOf(firstRow, 1));
  const auto end = cells_.begin() + static_cast<std::ptrdiff_t>(indexOf(lastRow, 1)) + columns_;
  // A forward copy suits this overlap, because the target lies before the source. For a single row
  // the range is empty and only the blanking below acts.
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
