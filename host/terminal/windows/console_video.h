#pragma once
// The text screen on the Windows console, drawn with the console's own calls: the cells of
// its visible window, rows 1..H-1 scrolled as the view area, row H left where it is; light
// grey on black. The console's cells are written as the calls come; flush() puts the cursor
// where it was placed and shows or hides it, so that others writing to the console between
// updates (the error trap, commands) write where the console stands.
#include <windows.h>

#include <memory>
#include <optional>

#include "host/terminal/video.h"

namespace host {

class ConsoleVideo : public Video {
 public:
  // None when `output` is no console screen buffer.
  static std::unique_ptr<ConsoleVideo> open(HANDLE output);

  [[nodiscard]] int columns() const override { return columns_; }
  [[nodiscard]] int rows() const override { return rows_; }

  void writeCells(int row, int column, std::string_view bytes) override;
  void clearRows(int firstRow, int lastRow) override;
  void scrollUp(int firstRow, int lastRow) override;
  void beep() override;

  void placeCursor(ScreenPosition at) override;
  void showCursor(bool visible) override { wantVisible_ = visible; }
  // Where the console's cursor is now, in the window as it stands now: a command may have
  // scrolled it.
  ScreenPosition cursor() override;

  void flush() override;

 private:
  ConsoleVideo(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& screen);

  [[nodiscard]] COORD cellAt(int row, int column) const;
  void takeWindow(const CONSOLE_SCREEN_BUFFER_INFO& screen);

  HANDLE output_;
  SHORT top_ = 0;
  SHORT left_ = 0;
  int columns_ = 80;
  int rows_ = 25;
  std::optional<ScreenPosition> placed_;
  bool placeDirty_ = false;
  bool wantVisible_ = true;
  std::optional<bool> consoleVisible_;
  bool beepPending_ = false;
};

}  // namespace host
