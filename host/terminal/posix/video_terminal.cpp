#include "host/terminal/posix/video_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>

#include "host/common/pc_character_set.h"
#include "host/terminal/posix/termination_signals.h"

namespace host {

namespace {

constexpr int kLightGrey = 7;
constexpr int kBlack = 0;
constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 25;

struct ScreenSize {
  int columns;
  int rows;
};

ScreenSize measure(int fd, const TerminalCapabilities& caps) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row >= 2 && size.ws_col >= 1) {
    return {size.ws_col, size.ws_row};
  }
  if (caps.lineCount >= 2 && caps.columnCount >= 1) {
    return {caps.columnCount, caps.lineCount};
  }
  return {kDefaultColumns, kDefaultRows};
}

// The user's locale decides whether the terminal takes UTF-8; the program's own locale is left
// as it was.
bool localeTakesUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current == nullptr ? "C" : current;
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = ::nl_langinfo(CODESET);
    utf8 = codeset != nullptr &&
           (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

std::string glyphOf(std::uint8_t byte, bool utf8) {
  if (utf8) {
    return pcCharacterUtf8(byte);
  }
  if (byte >= 32 && byte < 127) {
    return std::string(1, static_cast<char>(byte));
  }
  return "?";
}

}  // namespace

std::unique_ptr<TerminalVideo> TerminalVideo::open(int fd, bool ownsFd) {
  std::optional<TerminalCapabilities> caps = loadCapabilities(fd);
  if (!caps || caps->cursorAddress.empty() || caps->scrollRegion.empty() ||
      caps->scrollForward.empty()) {
    if (ownsFd) {
      ::close(fd);
    }
    return nullptr;
  }
  const ScreenSize size = measure(fd, *caps);
  return std::unique_ptr<TerminalVideo>(
      new TerminalVideo(fd, ownsFd, std::move(*caps), size.columns, size.rows, localeTakesUtf8()));
}

TerminalVideo::TerminalVideo(int fd, bool ownsFd, TerminalCapabilities caps, int columns, int rows,
                             bool utf8)
    : fd_(fd),
      ownsFd_(ownsFd),
      caps_(std::move(caps)),
      columns_(columns),
      rows_(rows),
      utf8_(utf8) {
  for (std::size_t byte = 0; byte < glyphs_.size(); ++byte) {
    glyphs_[byte] = glyphOf(static_cast<std::uint8_t>(byte), utf8_);
  }
  // Attributes a command may have left are dropped before the colours are set.
  colours_ = caps_.resetAttributes;
  if (!caps_.foreground.empty() && !caps_.background.empty()) {
    colours_ += formatCapability(caps_.foreground, kLightGrey, caps_.padding);
    colours_ += formatCapability(caps_.background, kBlack, caps_.padding);
  }
  restore_ = caps_.saveCursor + formatCapability(caps_.scrollRegion, 0, rows_ - 1, caps_.padding) +
             caps_.restoreCursor + caps_.resetAttributes + caps_.normalCursor;
}

TerminalVideo::~TerminalVideo() {
  flush();
  if (replyFd_ >= 0) {
    ::close(replyFd_);
  }
  if (ownsFd_) {
    ::close(fd_);
  }
}

ScreenPosition TerminalVideo::clampToScreen(ScreenPosition at) const {
  return {std::clamp(at.row, 1, rows_), std::clamp(at.column, 1, columns_)};
}

// The first drawing of an update sets the colours and the scroll region when the terminal is
// not known to have them: the view area, or the whole screen while the cursor is shown, since
// whoever has the terminal then (a command printing through the screen, echoing what is typed)
// scrolls all of it.
void TerminalVideo::beginDrawing() {
  if (drawing_) {
    return;
  }
  drawing_ = true;
  if (!coloursSet_) {
    pending_ += colours_;
    coloursSet_ = true;
  }
  const std::pair<int, int> region{1, wantVisible_ ? rows_ : rows_ - 1};
  if (region_ != region) {
    setScrollRegion(region.first, region.second);
  }
}

void TerminalVideo::setScrollRegion(int firstRow, int lastRow) {
  pending_ += formatCapability(caps_.scrollRegion, firstRow - 1, lastRow - 1, caps_.padding);
  region_ = std::pair{firstRow, lastRow};
  // Setting the region moves the cursor home on many terminals.
  at_.reset();
}

void TerminalVideo::releaseScrollRegion() {
  const std::pair<int, int> wholeScreen{1, rows_};
  if (region_ != wholeScreen) {
    frame_ += formatCapability(caps_.scrollRegion, 0, rows_ - 1, caps_.padding);
    region_ = wholeScreen;
    at_.reset();
  }
}

void TerminalVideo::moveTo(int row, int column) {
  if (at_ && at_->row == row && at_->column == column) {
    return;
  }
  pending_ += formatCapability(caps_.cursorAddress, row - 1, column - 1, caps_.padding);
  at_ = ScreenPosition{row, column};
}

void TerminalVideo::appendCells(std::string_view bytes) {
  for (const char byte : bytes) {
    pending_ += glyphs_[static_cast<unsigned char>(byte)];
  }
}

void TerminalVideo::writeCells(int row, int column, std::string_view bytes) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    return;
  }
  std::size_t count = std::min(bytes.size(), static_cast<std::size_t>(columns_ - column + 1));
  // A terminal that wraps at once would scroll the whole screen after the last cell.
  const bool reachesCorner = row == rows_ && column + static_cast<int>(count) - 1 == columns_;
  if (reachesCorner && caps_.autoMargins && !caps_.deferredWrap) {
    --count;
  }
  if (count == 0) {
    return;
  }
  sendClears();
  beginDrawing();
  moveTo(row, column);
  appendCells(bytes.substr(0, count));
  const int end = column + static_cast<int>(count);
  if (end <= columns_) {
    at_ = ScreenPosition{row, end};
  } else {
    at_.reset();
  }
}

void TerminalVideo::blankRow(int row) {
  writeCells(row, 1, std::string(static_cast<std::size_t>(columns_), ' '));
}

// Erasing fills with the current background where the terminal has `bce` (and in tmux, which
// erases so whatever its entry says); elsewhere with the terminal's own background. Blanks
// are left for a terminal that cannot erase a line.
void TerminalVideo::clearRows(int firstRow, int lastRow) {
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, rows_);
  if (firstRow > lastRow) {
    return;
  }
  if (caps_.clearToLineEnd.empty()) {
    for (int row = firstRow; row <= lastRow; ++row) {
      blankRow(row);
    }
    return;
  }
  if (clearing_ && clearing_->second + 1 == firstRow) {
    clearing_->second = lastRow;
    return;
  }
  sendClears();
  clearing_ = std::pair{firstRow, lastRow};
}

// Rows that reach the bottom go in one erase to the screen's end, the others a row at a time.
void TerminalVideo::sendClears() {
  if (!clearing_) {
    return;
  }
  const auto [firstRow, lastRow] = *clearing_;
  clearing_.reset();
  beginDrawing();
  if (lastRow == rows_ && !caps_.clearToScreenEnd.empty()) {
    moveTo(firstRow, 1);
    pending_ += caps_.clearToScreenEnd;
    return;
  }
  for (int row = firstRow; row <= lastRow; ++row) {
    moveTo(row, 1);
    pending_ += caps_.clearToLineEnd;
  }
}

void TerminalVideo::scrollUp(int firstRow, int lastRow) {
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, rows_);
  if (firstRow >= lastRow) {
    clearRows(firstRow, lastRow);
    return;
  }
  sendClears();
  beginDrawing();
  if (region_ != std::pair{firstRow, lastRow}) {
    setScrollRegion(firstRow, lastRow);
  }
  moveTo(lastRow, 1);
  pending_ += caps_.scrollForward;
  // The row scrolled in is blank as an erase leaves it.
  if (caps_.clearToLineEnd.empty()) {
    blankRow(lastRow);
  }
}

void TerminalVideo::beep() { pending_ += caps_.ringBell; }

void TerminalVideo::placeCursor(ScreenPosition at) { placed_ = clampToScreen(at); }

// Others write to the terminal between updates (the error trap, commands): every update
// leaves the cursor where the console stands.
void TerminalVideo::placeTerminalCursor() {
  if (!placed_ || (at_ && at_->row == placed_->row && at_->column == placed_->column)) {
    return;
  }
  frame_ +=
      formatCapability(caps_.cursorAddress, placed_->row - 1, placed_->column - 1, caps_.padding);
  at_ = placed_;
}

void TerminalVideo::settle() {
  settling_ = true;
  flush();
  settling_ = false;
}

void TerminalVideo::flush() {
  sendClears();
  const bool hide = !wantVisible_ && terminalVisible_ != false;
  const bool show = wantVisible_ && terminalVisible_ != true;
  frame_.clear();
  if (hide) {
    frame_ += caps_.hideCursor;
  }
  frame_ += pending_;
  pending_.clear();
  drawing_ = false;
  // A shown cursor means the terminal goes to others (a command, the shell after the run):
  // they get the whole screen to scroll; the next drawing limits it again.
  if (show) {
    releaseScrollRegion();
  }
  placeTerminalCursor();
  if (show) {
    frame_ += caps_.normalCursor;
  }
  // A cursor shown for a command is hidden with the next thing drawn: between commands, which
  // follow each other in a moment, it is neither hidden nor shown again.
  const bool onlyHiding = hide && terminalVisible_ == true && frame_ == caps_.hideCursor;
  if (frame_.empty() || (onlyHiding && !settling_)) {
    return;
  }
  writeAll(frame_);
  terminalVisible_ = wantVisible_;
}

void TerminalVideo::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) {
      endIfTerminationRequested();
      continue;
    }
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    // The terminal is gone; there is nobody left to show anything to.
    return;
  }
}

ScreenPosition TerminalVideo::cursor() {
  flush();
  // A terminal that left one question unanswered will leave the next ones too: asking again
  // would only cost the wait after every command.
  const std::optional<ScreenPosition> answer =
      answers_ ? askTerminal() : std::optional<ScreenPosition>();
  answers_ = answer.has_value();
  // The terminal may have been in other hands: its scroll region, colours, cursor and cursor
  // shape are set again at the next update.
  region_.reset();
  terminalVisible_.reset();
  coloursSet_ = false;
  at_.reset();
  if (answer) {
    placed_ = clampToScreen(*answer);
    return *placed_;
  }
  // Whatever was printed meanwhile ended somewhere unknown; only the bottom row is sure to
  // lie below it. Standing on the last row makes the console go on at the start of a fresh
  // row of the view area, so nothing printed is written over.
  placed_ = ScreenPosition{rows_, 1};
  return *placed_;
}

}  // namespace host
