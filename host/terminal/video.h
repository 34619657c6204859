#pragma once
// The PC text screen as the console sees it: cells addressed by row and column (from 1),
// all in light grey on black. Backends: the terminal (video_terminal.h) and memory
// (video_memory.h). An update is gathered and goes out at flush().
#include <string_view>

namespace host {

struct ScreenPosition {
  int row = 1;
  int column = 1;
};

class Video {
 public:
  Video() = default;
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;
  virtual ~Video() = default;

  [[nodiscard]] virtual int columns() const = 0;
  [[nodiscard]] virtual int rows() const = 0;

  // Bytes of the PC character set into one row from `column` on; never past the last column.
  virtual void writeCells(int row, int column, std::string_view bytes) = 0;
  virtual void clearRows(int firstRow, int lastRow) = 0;
  // Rows firstRow+1..lastRow move up one row; lastRow becomes blank.
  virtual void scrollUp(int firstRow, int lastRow) = 0;
  virtual void beep() = 0;

  // The screen's own (blinking) cursor.
  virtual void placeCursor(ScreenPosition at) = 0;
  virtual void showCursor(bool visible) = 0;
  // Where the screen's cursor is now, for instance after a command has printed.
  virtual ScreenPosition cursor() = 0;
  // Something other than this screen moved its cursor (text written straight to the
  // terminal, a typed line it echoed): the next placement is sent even where it looks done.
  virtual void noteOutsideWrite() {}

  virtual void flush() = 0;
  // The screen is about to stay as it is for a while (the run waits): what flush() may hold
  // back for an update that would follow in a moment, a cursor to hide, goes out now.
  virtual void settle() { flush(); }
};

}  // namespace host
