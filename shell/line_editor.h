#pragma once
// DOS's line input for the prompt and the questions, key by key: the template keys of DOS
// (F1 one character of the last line, F2 x up to x, F3 the rest, F4 x skip to x, F5 the line
// becomes the template, F6 ^Z, Esc cancels with "\" and a fresh line, Ins, Del), and beyond
// them the editing of DOS's command-line helper: Left and Right within the line, overwriting
// until Ins switches to inserting, Up and Down through the lines of the session, Home, End,
// and Ctrl+Left and Ctrl+Right by word. A key it does not know is ignored.
//
// It draws the line itself, with plain characters, blanks and backspaces as DOS did, so it
// needs nothing of the terminal beyond a cursor that a backspace moves left.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/editing_keys.h"

namespace shell {

class LineEditor {
 public:
  // DOS's buffer for a command line: 127 characters and the Enter.
  static constexpr std::size_t maxLength = 127;
  // The lines the session keeps for Up and Down.
  static constexpr std::size_t historySize = 100;

  // A fresh line: empty, overwriting, the last line entered as its template.
  void start();
  // One key; true when it ended the line (Enter). `echo` gets what the screen must show.
  bool press(const host::KeyPress& key, std::string& echo);
  // The line as entered.
  [[nodiscard]] std::string line() const;

 private:
  using Cells = std::vector<std::string>;  // one character each, as its bytes

  // F2 or F4 and the character it waits for: up to that character of the template.
  void followTemplateTo(host::EditingKey waiting, const std::string& character);
  // The keys that end, drop or wait (Enter, Esc, F5, F2, F4, Ins), and typing: what press()
  // returns for them; nothing for a key that edits the line.
  std::optional<bool> pressLineKey(const host::KeyPress& key, std::string& echo);
  // Esc, or F5 (`keepAsTemplate`): the line ends with its mark, and a fresh one starts.
  void dropLine(bool keepAsTemplate, std::string& echo);
  void edit(host::EditingKey key);
  void move(host::EditingKey key);
  [[nodiscard]] std::size_t wordBefore(std::size_t at) const;
  [[nodiscard]] std::size_t wordAfter(std::size_t at) const;
  void type(const std::string& character);
  void copyFromTemplate(std::size_t count);
  [[nodiscard]] std::size_t templateFind(const std::string& character) const;
  void moveTo(std::size_t position);
  void replaceLine(const Cells& cells);
  void finishLine();
  // Brings the screen from what it shows to the line and the cursor as they are now.
  void draw(std::string& echo);

  Cells cells_;
  std::size_t cursor_ = 0;
  // Where F1, F3 and the other template keys take from in the last line.
  std::size_t templateAt_ = 0;
  bool inserting_ = false;
  // F2 or F4 waits for the character it is about.
  host::EditingKey pending_ = host::EditingKey::unknown;
  Cells template_;
  std::vector<Cells> history_;
  std::size_t historyAt_ = 0;
  // What the screen shows of the line, and where its cursor is.
  Cells shown_;
  std::size_t shownCursor_ = 0;
};

}  // namespace shell
