/*
 * Turns key presses into an edited line and the characters that bring the screen in step with it.
 * A press goes first to a waiting template key, then to the keys that type, end or drop the line,
 * and last to the editing and moving keys. These change the cells and the cursor, and draw() then
 * compares them with its record of the screen and echoes the difference. start() comes before each
 * line; once press() returns true, line() still holds the text.
 */
#include "shell/line_editor.h"

#include <algorithm>
#include <optional>

#include "shell/shell_io.h"

namespace shell {
namespace {

using host::EditingKey;

constexpr char kEndOfFile = '\x1a';
constexpr std::string_view kBell = "\a";

// ^Z shows as DOS showed it; every other character takes one column.
std::string shownAs(const std::string& cell) { return cell == "\x1a" ? "^Z" : cell; }

// Columns of the cells in [from, to), needed because backspaces move by column and not by cell:
// "a", ^Z, "b" are three cells but four columns.
std::size_t widthOf(const std::vector<std::string>& cells, std::size_t from, std::size_t to) {
  std::size_t width = 0;
  for (std::size_t at = from; at < to; ++at) {
    width += cells[at] == "\x1a" ? 2 : 1;
  }
  return width;
}

void appendShown(std::string& echo, const std::vector<std::string>& cells, std::size_t from,
                 std::size_t to) {
  for (std::size_t at = from; at < to; ++at) {
    echo += shownAs(cells[at]);
  }
}

bool isBlankCell(const std::string& cell) { return cell == " " || cell == "\t"; }

}  // namespace

// The template and the history outlive the line. The history place is set past the newest entry,
// so the first Up shows that one; finishLine() can change the history's size, so the place must be
// set again here.
void LineEditor::start() {
  cells_.clear();
  shown_.clear();
  cursor_ = 0;
  shownCursor_ = 0;
  templateAt_ = 0;
  inserting_ = false;
  pending_ = EditingKey::unknown;
  historyAt_ = history_.size();
}

std::string LineEditor::line() const {
  std::string text;
  for (const std::string& cell : cells_) {
    text += cell;
  }
  return text;
}

// At the end of the line a character is appended in either mode. While inserting, the template's
// place stays, so F3 afterwards still copies the characters the insertion was put before.
void LineEditor::type(const std::string& character) {
  if (!inserting_ && cursor_ < cells_.size()) {
    cells_[cursor_] = character;
  } else {
    cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(cursor_), character);
  }
  ++cursor_;
  if (!inserting_) {
    ++templateAt_;  // the typed character takes the place of the template's
  }
}

// Stops at the template's end or at a full line, so a count larger than what is left is harmless.
// Cells under the cursor are overwritten even while inserting.
void LineEditor::copyFromTemplate(std::size_t count) {
  for (; count > 0 && templateAt_ < template_.size(); --count) {
    if (cursor_ >= maxLength) {
      return;
    }
    if (cursor_ < cells_.size()) {
      cells_[cursor_] = template_[templateAt_];
    } else {
      cells_.push_back(template_[templateAt_]);
    }
    ++cursor_;
    ++templateAt_;
  }
}

// The place of the next `character` after the template's current one; the template's size
// when there is none.
std::size_t LineEditor::templateFind(const std::string& character) const {
  // Starts one past the current place, so repeating F2 with the same character goes on to its next
  // occurrence: in "abcabc" at 0, "a" is found at 3 and F2 copies "abc".
  for (std::size_t at = templateAt_ + 1; at < template_.size(); ++at) {
    if (template_[at] == character) {
      return at;
    }
  }
  return template_.size();
}

// The template's place follows the cursor's column, and may lie beyond the end of a shorter
// template; the copying loops then do nothing.
void LineEditor::moveTo(std::size_t position) {
  cursor_ = std::min(position, cells_.size());
  templateAt_ = cursor_;
}

void LineEditor::replaceLine(const Cells& cells) {
  cells_ = cells;
  moveTo(cells_.size());
}

void LineEditor::finishLine() {
  if (cells_.empty()) {
    return;  // an empty Enter keeps the last line for F3 and Up
  }
  template_ = cells_;
  // A line repeated straight away is stored once; beyond the limit the oldest goes.
  if (history_.empty() || history_.back() != cells_) {
    history_.push_back(cells_);
    if (history_.size() > historySize) {
      history_.erase(history_.begin());
    }
  }
}

// Keeps the common start and rewrites the rest. From "dir" to "di" with the cursor at the end: one
// backspace, one blank over the "r", one backspace.
void LineEditor::draw(std::string& echo) {
  std::size_t first = 0;
  while (first < cells_.size() && first < shown_.size() && cells_[first] == shown_[first]) {
    ++first;
  }
  const bool unchanged = first == cells_.size() && first == shown_.size();
  const std::size_t meet = unchanged ? cursor_ : first;
  // The screen's cursor to where the line changed (or to the new cursor when only it moved).
  if (shownCursor_ > meet) {
    echo.append(widthOf(shown_, meet, shownCursor_), '\b');
  } else {
    // Printing what is already there moves the cursor right without a terminal control sequence.
    appendShown(echo, shown_, shownCursor_, meet);
  }
  if (!unchanged) {
    appendShown(echo, cells_, first, cells_.size());
    const std::size_t oldWidth = widthOf(shown_, first, shown_.size());
    const std::size_t newWidth = widthOf(cells_, first, cells_.size());
    if (oldWidth > newWidth) {
      echo.append(oldWidth - newWidth, ' ');
      echo.append(oldWidth - newWidth, '\b');
    }
    echo.append(widthOf(cells_, cursor_, cells_.size()), '\b');
  }
  shown_ = cells_;
  shownCursor_ = cursor_;
}

// The wait is cleared before the key is looked at, so a key other than a character cancels F2 or
// F4 and does its own work.
bool LineEditor::press(const host::KeyPress& key, std::string& echo) {
  const EditingKey waiting = pending_;
  pending_ = EditingKey::unknown;
  if (waiting != EditingKey::unknown && key.key == EditingKey::character) {
    followTemplateTo(waiting, key.text);
    draw(echo);
    return false;
  }
  if (const std::optional<bool> ended = pressLineKey(key, echo)) {
    return *ended;
  }
  edit(key.key);
  draw(echo);
  return false;
}

void LineEditor::followTemplateTo(EditingKey waiting, const std::string& character) {
  const std::size_t found = templateFind(character);
  if (found >= template_.size()) {
    return;
  }
  if (waiting == EditingKey::copyUpTo) {
    copyFromTemplate(found - templateAt_);
  } else {
    templateAt_ = found;
  }
}

std::optional<bool> LineEditor::pressLineKey(const host::KeyPress& key, std::string& echo) {
  switch (key.key) {
    case EditingKey::character:
    case EditingKey::endOfFile: {
      // Overwriting inside a full line adds no cell and stays allowed.
      const bool grows = inserting_ || cursor_ == cells_.size();
      if (grows && cells_.size() >= maxLength) {
        echo += kBell;
        return false;
      }
      type(key.key == EditingKey::endOfFile ? std::string(1, kEndOfFile) : key.text);
      // press() goes on to edit(), which ignores these keys, and then draws the typed cell.
      return std::nullopt;
    }
    case EditingKey::enter:
      draw(echo);
      echo += lineEnd;
      finishLine();
      return true;
    case EditingKey::escape:
    case EditingKey::newTemplate:
      dropLine(key.key == EditingKey::newTemplate, echo);
      return false;
    case EditingKey::copyUpTo:
    case EditingKey::skipUpTo:
      pending_ = key.key;
      return false;
    case EditingKey::insert:
      inserting_ = !inserting_;
      return false;
    case EditingKey::unknown:
    case EditingKey::endOfInput:
      return false;
    default:
      return std::nullopt;  // an editing key
  }
}

void LineEditor::dropLine(bool keepAsTemplate, std::string& echo) {
  // The mark has to follow the last character, wherever the cursor was.
  cursor_ = cells_.size();
  draw(echo);
  echo += keepAsTemplate ? "@" : "\\";
  echo += lineEnd;
  if (keepAsTemplate) {
    template_ = cells_;
  }
  cells_.clear();
  shown_.clear();
  cursor_ = 0;
  shownCursor_ = 0;
  templateAt_ = 0;
}

void LineEditor::edit(EditingKey key) {
  switch (key) {
    case EditingKey::backspace:
      if (cursor_ > 0) {
        cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(cursor_ - 1));
        --cursor_;
        templateAt_ = templateAt_ > 0 ? templateAt_ - 1 : 0;
      }
      return;
    case EditingKey::del:
      if (cursor_ < cells_.size()) {
        cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(cursor_));
      } else if (templateAt_ < template_.size()) {
        ++templateAt_;  // DOS: skip one character of the template
      }
      return;
    case EditingKey::copyOne:
      copyFromTemplate(1);
      return;
    case EditingKey::copyRest:
      copyFromTemplate(maxLength);
      return;
    case EditingKey::up:
      if (historyAt_ > 0) {
        replaceLine(history_[--historyAt_]);
      }
      return;
    case EditingKey::down:
      // Stepping past the newest entry gives an empty line; what was typed before Up is not kept.
      if (historyAt_ < history_.size()) {
        ++historyAt_;
        replaceLine(historyAt_ == history_.size() ? Cells{} : history_[historyAt_]);
      }
      return;
    default:
      move(key);
  }
}

void LineEditor::move(EditingKey key) {
  switch (key) {
    case EditingKey::left:
      if (cursor_ > 0) {
        moveTo(cursor_ - 1);
      }
      return;
    case EditingKey::right:
      if (cursor_ < cells_.size()) {
        moveTo(cursor_ + 1);
      } else {
        copyFromTemplate(1);  // at the end, as in DOS: one character of the template
      }
      return;
    case EditingKey::home:
      moveTo(0);
      return;
    case EditingKey::end:
      moveTo(cells_.size());
      return;
    case EditingKey::wordLeft:
      moveTo(wordBefore(cursor_));
      return;
    case EditingKey::wordRight:
      moveTo(wordAfter(cursor_));
      return;
    default:
      return;
  }
}

// Skips blanks, then the word before them: in "copy a.txt" from 5 to 4, then to 0. wordAfter()
// goes the other way, from 0 to 4, then to 5.
std::size_t LineEditor::wordBefore(std::size_t at) const {
  while (at > 0 && isBlankCell(cells_[at - 1])) {
    --at;
  }
  while (at > 0 && !isBlankCell(cells_[at - 1])) {
    --at;
  }
  return at;
}

std::size_t LineEditor::wordAfter(std::size_t at) const {
  while (at < cells_.size() && !isBlankCell(cells_[at])) {
    ++at;
  }
  while (at < cells_.size() && isBlankCell(cells_[at])) {
    ++at;
  }
  return at;
}

}  // namespace shell
