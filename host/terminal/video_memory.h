#pragma once
// A text screen held in memory: the screen when there is no terminal at all, and the screen
// the tests look at. Cells keep the character byte and its colour attribute.
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/video.h"

namespace host {

// Light grey on black, the only colour the program uses.
inline constexpr std::uint8_t lightGreyOnBlack = 0x07;

struct Cell {
  char character = ' ';
  std::uint8_t attribute = lightGreyOnBlack;

  friend bool operator==(const Cell&, const Cell&) = default;
};

class MemoryVideo : public Video {
 public:
  explicit MemoryVideo(int columns = 80, int rows = 25, ScreenPosition start = {});

  [[nodiscard]] int columns() const override { return columns_; }
  [[nodiscard]] int rows() const override { return rows_; }

  void writeCells(int row, int column, std::string_view bytes) override;
  void clearRows(int firstRow, int lastRow) override;
  void scrollUp(int firstRow, int lastRow) override;
  void beep() override { ++beeps_; }

  void placeCursor(ScreenPosition at) override { cursor_ = at; }
  void showCursor(bool visible) override { cursorVisible_ = visible; }
  ScreenPosition cursor() override { return cursor_; }

  void flush() override { ++flushes_; }

  // For the tests.
  [[nodiscard]] std::string rowText(int row) const;
  [[nodiscard]] Cell cell(int row, int column) const;
  [[nodiscard]] bool cursorVisible() const { return cursorVisible_; }
  [[nodiscard]] ScreenPosition cursorPosition() const { return cursor_; }
  [[nodiscard]] int beeps() const { return beeps_; }
  [[nodiscard]] int flushes() const { return flushes_; }

 private:
  [[nodiscard]] bool validRow(int row) const { return row >= 1 && row <= rows_; }
  [[nodiscard]] std::size_t indexOf(int row, int column) const;
  void blankRow(int row);

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
  ScreenPosition cursor_;
  bool cursorVisible_ = true;
  int beeps_ = 0;
  int flushes_ = 0;
};

}  // namespace host
