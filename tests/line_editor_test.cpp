// DOS's line input at the prompt, key by key: the line each sequence of keys enters and what
// the screen shows of it, for every key of the template and of the editing beyond it.
#include "shell/line_editor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using host::EditingKey;
using host::KeyPress;

// Makes the press for a single byte of text. A character of several bytes has to arrive as one
// press, so the UTF-8 case below builds its KeyPress by hand.
KeyPress ch(char c) { return {EditingKey::character, std::string(1, c)}; }
KeyPress key(EditingKey k) { return {k, {}}; }

// The keys of a text typed, one character each.
std::vector<KeyPress> text(const std::string& typed) {
  // The text is split byte by byte, so it has to be ASCII; a two-byte character would become two
  // presses.
  std::vector<KeyPress> keys;
  for (const char c : typed) {
    keys.push_back(ch(c));
  }
  return keys;
}

// These overloads let a case spell its keys as a chain, such as text("ac") + K::left + ch('b').
// Each needs a vector on its left, which is why a chain that opens with an editing key starts from
// an empty vector.
std::vector<KeyPress> operator+(std::vector<KeyPress> first, const std::vector<KeyPress>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}
std::vector<KeyPress> operator+(std::vector<KeyPress> first, const KeyPress& then) {
  first.push_back(then);
  return first;
}
// Wraps the bare key through key(), so that the tables can name a key without building its
// KeyPress.
std::vector<KeyPress> operator+(std::vector<KeyPress> first, EditingKey then) {
  first.push_back(key(then));
  return first;
}

const auto enter = EditingKey::enter;

struct EditCase {
  const char* title;
  std::vector<std::string> before;  // lines entered first: the template and the history
  std::vector<KeyPress> keys;       // then these, up to an Enter
  std::string line;                 // the line they enter
  // Left empty, the echo is not compared, so a case cannot demand through it that the screen gets
  // nothing.
  std::string echo = {};            // what the screen gets for the keys (when given)
};

// GoogleTest finds this by argument-dependent lookup and prints the title for a failing case, in
// place of the bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.title; }

class LineEditing : public ::testing::TestWithParam<EditCase> {};

// One editor serves the whole case, because the template and the history come from the lines
// entered before. Those lines go through the same start() and press() calls as the line under
// test, but print into a string of their own, so that echo holds just the last line's output.
TEST_P(LineEditing, EntersTheLineAndShowsIt) {
  const EditCase& c = GetParam();
  shell::LineEditor editor;
  std::string ignored;
  for (const std::string& line : c.before) {
    editor.start();
    for (const char letter : line) {
      editor.press(ch(letter), ignored);
    }
    // press() returns true when the key ends the line. If a preparing line stayed open, the
    // template would be wrong and the later checks would mean nothing, so the case stops here.
    ASSERT_TRUE(editor.press(key(enter), ignored));
  }
  editor.start();
  std::string echo;
  bool done = false;
  for (const KeyPress& pressed : c.keys) {
    // Guards the table itself: a key listed after the one that ended the line fails the case
    // instead of being pressed into a finished line.
    ASSERT_FALSE(done) << "keys after the Enter";
    // press() adds to echo and does not replace it, so after the loop the string is the output of
    // all the keys in order.
    done = editor.press(pressed, echo);
  }
  // Fails when the keys run out with the line still open.
  EXPECT_TRUE(done);
  EXPECT_EQ(editor.line(), c.line);
  if (!c.echo.empty()) {
    EXPECT_EQ(echo, c.echo);
  }
}

using K = EditingKey;

// A position in the template moves along with the new line. After "copy a.txt b.txt", F4 and a
// blank move it to index 4. Typing "del" then uses up " a.", so F3 adds "txt b.txt"; with Ins on,
// the letters use up nothing and F2 b copies " a.txt ". F2 searches beyond the character at hand:
// in "a.b.c" after F1 it passes the dot at index 1 and stops before the one at index 3, and a
// second F2 copies nothing. ^Z is one character in two columns, so erasing it takes two
// backspaces, two blanks and two backspaces.
INSTANTIATE_TEST_SUITE_P(
    DosTemplate, LineEditing,
    ::testing::Values(
        EditCase{"typed and entered", {}, text("dir") + enter, "dir", "dir\r\n"},
        EditCase{"backspace takes the last character",
                 {},
                 text("dirx") + K::backspace + enter,
                 "dir",
                 "dirx\b \b\r\n"},
        EditCase{"F1 copies one character",
                 {"dir /w"},
                 std::vector<KeyPress>{} + K::copyOne + K::copyOne + enter,
                 "di",
                 "di\r\n"},
        EditCase{"F3 copies the rest", {"dir /w"}, text("c") + K::copyRest + enter, "cir /w"},
        EditCase{"F3 after F1",
                 {"dir /w"},
                 std::vector<KeyPress>{} + K::copyOne + K::copyRest + enter,
                 "dir /w"},
        EditCase{"F2 x copies up to x",
                 {"copy a.txt b.txt"},
                 std::vector<KeyPress>{} + K::copyUpTo + ch('.') + enter,
                 "copy a"},
        EditCase{"F2 x finds the next x, not the one at hand",
                 {"a.b.c"},
                 std::vector<KeyPress>{} + K::copyOne + K::copyUpTo + ch('.') + K::copyUpTo +
                     ch('.') + enter,
                 "a.b"},
        EditCase{"F2 with an x that is not there copies nothing",
                 {"dir"},
                 std::vector<KeyPress>{} + K::copyUpTo + ch('q') + enter,
                 ""},
        EditCase{"F4 x skips to x",
                 {"copy a.txt b.txt"},
                 std::vector<KeyPress>{} + K::skipUpTo + ch(' ') + K::insert + text("del") +
                     K::copyUpTo + ch('b') + enter,
                 "del a.txt "},
        EditCase{
            "typed characters use up the template's, as in DOS",
            {"copy a.txt b.txt"},
            std::vector<KeyPress>{} + K::skipUpTo + ch(' ') + text("del") + K::copyRest + enter,
            "deltxt b.txt"},
        EditCase{"Del skips one character of the template",
                 {"xdir"},
                 std::vector<KeyPress>{} + K::del + K::copyRest + enter,
                 "dir"},
        EditCase{"typing overwrites the template's characters",
                 {"dir a"},
                 text("ren") + K::copyRest + enter,
                 "ren a"},
        EditCase{"Ins inserts before the template's rest",
                 {"dir /w"},
                 std::vector<KeyPress>{} + K::copyUpTo + ch(' ') + K::insert + text(" c:") +
                     K::copyRest + enter,
                 "dir c: /w"},
        EditCase{"F5 makes the line the template",
                 {"old"},
                 text("new") + K::newTemplate + K::copyRest + enter,
                 "new",
                 "new@\r\nnew\r\n"},
        EditCase{"F6 gives ^Z",
                 {},
                 text("copy con x") + K::endOfFile + enter,
                 "copy con x\x1a",
                 "copy con x^Z\r\n"},
        EditCase{"backspace over ^Z takes both columns",
                 {},
                 text("a") + K::endOfFile + K::backspace + enter,
                 "a",
                 "a^Z\b\b  \b\b\r\n"},
        EditCase{"Esc cancels the line and keeps the template",
                 {"dir"},
                 text("del *.*") + K::escape + K::copyRest + enter,
                 "dir",
                 "del *.*\\\r\ndir\r\n"},
        EditCase{"an unknown key is ignored",
                 {},
                 text("ve") + K::unknown + text("r") + enter,
                 "ver",
                 "ver\r\n"},
        EditCase{"Ctrl+D inside a line is ignored",
                 {},
                 text("ve") + K::endOfInput + text("r") + enter,
                 "ver"},
        EditCase{"an empty Enter keeps the template",
                 {"dir", ""},
                 std::vector<KeyPress>{} + K::copyRest + enter,
                 "dir"}));

// With the cursor inside the line, the echo has to repaint what follows it. Del at index 2 of
// "abxc" prints "c", a blank over the old last column, and two backspaces to return. Going from
// "abcd" to "a" in the history keeps the shared "a": three backspaces, three blanks, three
// backspaces. Moving the cursor does not lose the place in the template: "x" used up the "d" of
// "dir", so Right at the line's end copies "i". A full line refuses a character that would
// lengthen it, while overwriting leaves it at 127 and still works.
INSTANTIATE_TEST_SUITE_P(
    BeyondDos, LineEditing,
    ::testing::Values(
        EditCase{"Left and typing overwrites",
                 {},
                 text("abc") + K::left + ch('X') + enter,
                 "abX",
                 "abc\bX\r\n"},
        EditCase{"Ins switches to inserting",
                 {},
                 text("ac") + K::left + K::insert + ch('b') + enter,
                 "abc",
                 "ac\bbc\b\r\n"},
        EditCase{"Ins again switches back",
                 {},
                 text("abc") + K::home + K::insert + ch('x') + K::insert + ch('y') + enter,
                 "xybc"},
        EditCase{"Right moves on, at the end it copies from the template",
                 {"dir"},
                 text("x") + K::home + K::right + K::right + enter,
                 "xi"},
        EditCase{"Home and End",
                 {},
                 text("bc") + K::home + K::insert + ch('a') + K::end + ch('d') + enter,
                 "abcd"},
        EditCase{"Del inside the line closes the gap",
                 {},
                 text("abxc") + K::left + K::left + K::del + enter,
                 "abc",
                 "abxc\b\bc \b\b\r\n"},
        EditCase{
            "Backspace inside the line", {}, text("abxc") + K::left + K::backspace + enter, "abc"},
        EditCase{"Ctrl+Left and Ctrl+Right by word",
                 {},
                 text("copy a b") + K::wordLeft + K::wordLeft + K::insert + text("x") +
                     K::wordRight + text("y") + enter,
                 "copy xa yb"},
        EditCase{"Ctrl+Left stops at the first word",
                 {},
                 text("  ab") + K::wordLeft + K::insert + ch('x') + enter,
                 "  xab"},
        EditCase{"Ctrl+Left over leading blanks to the start",
                 {},
                 text("  ab") + K::wordLeft + K::wordLeft + K::insert + ch('x') + enter,
                 "x  ab"},
        EditCase{"Up walks back through the lines",
                 {"one", "two", "three"},
                 std::vector<KeyPress>{} + K::up + K::up + enter,
                 "two"},
        EditCase{"Up stops at the first line",
                 {"one", "two"},
                 std::vector<KeyPress>{} + K::up + K::up + K::up + enter,
                 "one"},
        EditCase{"Down comes forward, past the last to an empty line",
                 {"one", "two"},
                 std::vector<KeyPress>{} + K::up + K::up + K::down + enter,
                 "two"},
        EditCase{"Down past the newest line", {"one"}, text("x") + K::up + K::down + enter, ""},
        EditCase{"a shorter line from the history blanks the rest",
                 {"a", "abcd"},
                 std::vector<KeyPress>{} + K::up + K::up + enter,
                 "a",
                 "abcd\b\b\b   \b\b\b\r\n"},
        EditCase{"the same line twice is kept once",
                 {"one", "two", "two"},
                 std::vector<KeyPress>{} + K::up + K::up + enter,
                 "one"},
        EditCase{"a line is 127 characters at most",
                 {},
                 text(std::string(130, 'x')) + enter,
                 std::string(127, 'x')},
        EditCase{"overwriting a full line still works",
                 {},
                 text(std::string(127, 'x')) + K::home + ch('y') + enter,
                 "y" + std::string(126, 'x')},
        EditCase{"a UTF-8 character is one column",
                 {},
                 std::vector<KeyPress>{{K::character, "\xc3\xa9"}} + ch('x') + K::left + K::left +
                     ch('e') + enter,
                 "ex",
                 "\xc3\xa9x\b\bex\b\r\n"}));

// The limit is taken from maxLength here, while the table above spells out 127, so a changed limit
// shows up there and not in this test.
TEST(LineEditing, BeepsWhenTheLineIsFull) {
  shell::LineEditor editor;
  editor.start();
  std::string echo;
  for (std::size_t typed = 0; typed < shell::LineEditor::maxLength; ++typed) {
    editor.press(ch('x'), echo);
  }
  // Drops the echo of the characters that fitted. What remains afterwards belongs to the refused
  // key: a bell, and no "y" on the screen.
  echo.clear();
  editor.press(ch('y'), echo);
  EXPECT_EQ(echo, "\a");
}

}  // namespace
