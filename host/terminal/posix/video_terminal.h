#pragma once
// The text screen on a terminal, drawn through the terminal's own capabilities: rows 1..H-1
// scroll as one region, row H stays; light grey on black. What an update draws is gathered
// and goes out in one write at flush(), which always leaves the terminal's cursor at the last
// placed position. What the terminal is known to have already (colours, scroll region, the
// cursor's place and shape) is not sent again until others may have changed it. The terminal
// is asked for nothing except where its cursor is (cursor()).
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "host/terminal/posix/terminal_capabilities.h"
#include "host/terminal/video.h"

namespace host {

class TerminalVideo : public Video {
 public:
  // None when the terminal cannot be driven: no terminfo entry for TERM, or one without
  // cursor addressing or a scroll region. `ownsFd`: the fd is closed with the video.
  static std::unique_ptr<TerminalVideo> open(int fd, bool ownsFd = false);
  ~TerminalVideo() override;

  [[nodiscard]] int columns() const override { return columns_; }
  [[nodiscard]] int rows() const override { return rows_; }

  void writeCells(int row, int column, std::string_view bytes) override;
  void clearRows(int firstRow, int lastRow) override;
  void scrollUp(int firstRow, int lastRow) override;
  void beep() override;

  void placeCursor(ScreenPosition at) override;
  // While the cursor is shown the terminal is in others' hands (a command, the shell after
  // the run), and the whole screen scrolls for them.
  void showCursor(bool visible) override { wantVisible_ = visible; }
  // Asks the terminal (it may have been written to by a command). When it does not answer
  // within a short time, it is not asked again for the life of the screen, and the answer
  // is the start of the bottom row, below anything printed.
  ScreenPosition cursor() override;
  void noteOutsideWrite() override { at_.reset(); }

  void flush() override;
  void settle() override;

  // Puts the terminal back for a process that ends abruptly: the whole screen scrolls again,
  // plain colours, a visible cursor. Made once, so a signal handler can copy it as it is.
  [[nodiscard]] const std::string& restoreSequence() const { return restore_; }

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] bool utf8() const { return utf8_; }

 private:
  TerminalVideo(int fd, bool ownsFd, TerminalCapabilities caps, int columns, int rows, bool utf8);

  void beginDrawing();
  void moveTo(int row, int column);
  void appendCells(std::string_view bytes);
  void blankRow(int row);
  void sendClears();
  void placeTerminalCursor();
  void setScrollRegion(int firstRow, int lastRow);
  void releaseScrollRegion();
  void writeAll(std::string_view bytes);
  [[nodiscard]] ScreenPosition clampToScreen(ScreenPosition at) const;
  [[nodiscard]] std::optional<ScreenPosition> askTerminal();
  [[nodiscard]] int replyFd();

  int fd_;
  bool ownsFd_;
  int replyFd_ = -1;  // a read-write descriptor of the terminal, when fd_ is write-only
  TerminalCapabilities caps_;
  int columns_;
  int rows_;
  bool utf8_;
  std::array<std::string, 256> glyphs_;
  std::string colours_;
  std::string restore_;

  std::string pending_;  // drawn since the last flush
  std::string frame_;    // the bytes of one flush
  bool drawing_ = false;
  bool coloursSet_ = false;  // the terminal draws in the screen's colours now
  // Where the terminal's cursor is; none when others may have moved it.
  std::optional<ScreenPosition> at_;
  // Rows to be erased, gathered so that erasing to the bottom is one capability.
  std::optional<std::pair<int, int>> clearing_;
  // Rows of the scroll region as last set on the terminal; none when not known to be set.
  std::optional<std::pair<int, int>> region_;
  std::optional<ScreenPosition> placed_;
  bool wantVisible_ = true;
  bool answers_ = true;  // until the terminal leaves a question for its cursor unanswered
  std::optional<bool> terminalVisible_;
  bool settling_ = false;  // a flush before a wait: a cursor to hide is hidden now
};

}  // namespace host
