// The console on an 80 by 25 screen in memory: where texts land, wrapping and the fit rule,
// scrolling of rows 1 to 24 under a fixed row 25, the control bytes, and the bytes that go to
// a redirected standard output.
#include "rt/console.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/terminal/video_memory.h"
#include "rt/run_error.h"
#include "support/fake_dos.h"

namespace {

using Position = std::pair<int, int>;

// Turns a screen position into a pair, row first, so that the EXPECT macros can compare it and
// print it in a failure message.
Position at(host::ScreenPosition p) { return {p.row, p.column}; }

// Letters that tell every column of a long text apart.
std::string letters(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    // The alphabet repeats after 26 columns, so a shift by a whole multiple of 26 would not show.
    // For 80, 81 and 160 letters the last is 'b', 'c' and 'd', each different from the leading
    // 'a'.
    text += static_cast<char>('a' + i % 26);
  }
  return text;
}

// As wide as the fixture's screen. It is compared with a row's characters only; colours need a
// check of their own through cell().
std::string blankRow() { return std::string(80, ' '); }

// Counts DOS writes, so that a print is seen to become one write.
class CountingDos : public testing_support::FakeDos {
 public:
  int writes = 0;
  bool failWrites = false;

  host::DosResult<std::uint16_t> write(host::Handle handle,
                                       std::span<const std::uint8_t> from) override {
    // Counted before the failure branch, so a refused write counts as well.
    ++writes;
    if (failWrites) {
      // Reports zero bytes written and never reaches FakeDos, so nothing of the text shows up in
      // standardOutput.
      return {0, {host::DosError::accessDenied}};
    }
    return FakeDos::write(handle, from);
  }
};

// Holds a console together with the screen and the DOS it was built on, so a test can act through
// the console and look at the result from outside. The screen's start cursor is a parameter
// because a console takes its first position from there.
class ScreenConsole : public ::testing::Test {
 protected:
  explicit ScreenConsole(bool redirected = false, host::ScreenPosition start = {})
      : video(80, 25, start), console(video, dos, redirected) {}

  // Every row gets a text of its own, so that moved rows can be told apart.
  void fillRows() {
    for (int row = 1; row <= 25; ++row) {
      // Writes to the screen directly and not through the console, so the console's position stays
      // as it was and no scroll is set off.
      video.writeCells(row, 1, "row " + std::to_string(row));
    }
  }

  // Six characters take in the blank after a one-digit number: "row 2 " cannot be mistaken for the
  // start of "row 20" to "row 25".
  std::string rowStart(int row, std::size_t length = 6) {
    return video.rowText(row).substr(0, length);
  }

  // Keep video and dos above console: members are built in the order of declaration, and the
  // console's constructor is given both.
  host::MemoryVideo video;
  CountingDos dos;
  rt::Console console;
};

// Keeps the screen in place although output is redirected, so that tests can show printed text
// does not land there.
class RedirectedConsole : public ScreenConsole {
 protected:
  RedirectedConsole() : ScreenConsole(true) {}
};

// One print from a given cursor. Positions are row and column; column 81 stands for a row that is
// filled while the move to the next one is still pending.
struct WrapCase {
  const char* name;
  Position start;
  std::size_t length;
  // Chooses printLine when true and printText when false.
  bool endLine;
  Position firstAt;
  Position lastAt;
  Position cursorAfter;
};

TEST_F(ScreenConsole, TextsWrapAndFitAsTheRowsAllow) {
  // The columns left are 80 - column + 1. At column 60 that is 21: a text of 21 stays and leaves
  // the cursor at 81, while one of 30 gets a line end first and takes columns 1 to 30 of row 6.
  // From column 1 no line end goes in front, however long the text is: 81 letters from row 8 put
  // one on row 9, and the line end leads to row 10.
  const WrapCase cases[] = {
      {"80 from column 1 fill one row", {1, 1}, 80, true, {1, 1}, {1, 80}, {2, 1}},
      {"81 from row 8 wrap once", {8, 1}, 81, true, {8, 1}, {9, 1}, {10, 1}},
      {"160 fill two rows and no more", {3, 1}, 160, true, {3, 1}, {4, 80}, {5, 1}},
      {"30 at column 60 start on the next row", {5, 60}, 30, true, {6, 1}, {6, 30}, {7, 1}},
      {"21 at column 60 fit exactly", {5, 60}, 21, false, {5, 60}, {5, 80}, {5, 81}},
      {"long from column 1 has no line end first", {5, 1}, 100, false, {5, 1}, {6, 20}, {6, 21}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty screen, since text left by an earlier one would upset the blank row
    // checks below.
    console.clearScreen();
    console.placeCursor(static_cast<std::int16_t>(c.start.first),
                        static_cast<std::int16_t>(c.start.second));
    const std::string text = letters(c.length);
    c.endLine ? console.printLine(text) : console.printText(text);

    EXPECT_EQ(video.cell(c.firstAt.first, c.firstAt.second).character, text.front());
    EXPECT_EQ(video.cell(c.lastAt.first, c.lastAt.second).character, text.back());
    EXPECT_EQ(at(console.cursor()), c.cursorAfter);
    // Holds just for the case of 30 at column 60: the row it left must not have received a part of
    // the text.
    if (c.firstAt.first > c.start.first) {
      EXPECT_EQ(video.rowText(c.start.first), blankRow()) << "the fit rule moved the text on";
    }
    if (c.endLine) {
      // A row filled to column 80 and then ended must advance by one row, not two. After 80
      // letters from row 1 the cursor is on row 2, which is blank, and row 1 right above it is
      // not.
      EXPECT_EQ(video.rowText(c.cursorAfter.first), blankRow()) << "no blank row between";
      EXPECT_NE(video.rowText(c.cursorAfter.first - 1), blankRow()) << "no blank row between";
    }
  }
}

TEST_F(ScreenConsole, AFullRowSendsTheNextTextToTheNextRow) {
  // Columns 71 to 80 take exactly ten letters. The cursor then waits at 81 and the row changes
  // only when the next text arrives, so a text that just fits causes no early scroll.
  console.placeCursor(3, 71);
  console.printText(letters(10));
  ASSERT_EQ(at(console.cursor()), Position(3, 81));
  console.printText("X");
  EXPECT_EQ(video.cell(4, 1).character, 'X');
  EXPECT_EQ(at(console.cursor()), Position(4, 2));
  console.printText("");
  EXPECT_EQ(at(console.cursor()), Position(4, 2)) << "an empty text always fits";
}

TEST_F(ScreenConsole, ALineEndOnTheLastViewRowScrollsRowsOneToTwentyFourOnly) {
  fillRows();
  console.placeCursor(24, 1);
  console.printLine("last");

  EXPECT_EQ(rowStart(1), "row 2 ");
  EXPECT_EQ(rowStart(22), "row 23");
  // Only four characters are compared because the print does not erase the rest of the row: "last"
  // over "row 24" leaves "last24", which the scroll then carries to row 23.
  EXPECT_EQ(rowStart(23, 4), "last");
  EXPECT_EQ(video.rowText(24), blankRow());
  // The row that scrolling brings in must have the normal colours as well as blanks.
  EXPECT_EQ(video.cell(24, 1).attribute, host::lightGreyOnBlack);
  EXPECT_EQ(rowStart(25), "row 25");
  EXPECT_EQ(at(console.cursor()), Position(24, 1));
}

TEST_F(ScreenConsole, RowTwentyFivePrintsInPlaceAndItsLineEndScrollsTheViewArea) {
  fillRows();
  console.placeCursor(25, 78);
  console.printLine("XYZ");  // fits exactly: XYZ at 78..80 of row 25

  // The text must still be on row 25 after the scroll: the line end moves rows 1 to 24 and takes
  // the cursor to row 24, but leaves row 25 alone.
  EXPECT_EQ(video.rowText(25).substr(77), "XYZ");
  EXPECT_EQ(rowStart(25), "row 25");
  EXPECT_EQ(rowStart(1), "row 2 ");
  EXPECT_EQ(video.rowText(24), blankRow());
  EXPECT_EQ(at(console.cursor()), Position(24, 1));
}

TEST_F(ScreenConsole, WrappingOnTheLastViewRowScrolls) {
  fillRows();
  console.placeCursor(24, 75);
  console.printText(letters(10));  // 6 columns left: the text moves to a new row 24

  // The old row 24 moved up with its text untouched, so the scroll came before the first letter
  // was written.
  EXPECT_EQ(rowStart(23), "row 24");
  EXPECT_EQ(video.rowText(24).substr(0, 10), letters(10));
  EXPECT_EQ(rowStart(25), "row 25");
  EXPECT_EQ(at(console.cursor()), Position(24, 11));
}

TEST_F(ScreenConsole, PlaceCursorAcceptsTheWholeScreenAndRefusesTheRest) {
  const std::pair<std::int16_t, std::int16_t> accepted[] = {{1, 1}, {25, 1}, {25, 80}, {24, 80}};
  for (const auto& [row, column] : accepted) {
    console.placeCursor(row, column);
    EXPECT_EQ(at(console.cursor()), Position(row, column));
    EXPECT_EQ(at(video.cursorPosition()), Position(row, column));
  }

  // The values just outside each edge, and extremes of the 16-bit range, which must not wrap round
  // into a valid position.
  const std::pair<std::int16_t, std::int16_t> refused[] = {{0, 1},  {26, 1},     {1, 0},    {1, 81},
                                                           {-1, 5}, {5, -32768}, {32767, 1}};
  // A known position to come back to: a refused call must move neither the console's cursor nor
  // the screen's.
  console.placeCursor(7, 9);
  for (const auto& [row, column] : refused) {
    SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
    try {
      console.placeCursor(row, column);
      // Reached only when nothing was thrown. It records the failure and lets the loop go on to
      // the other pairs.
      ADD_FAILURE() << "accepted";
    } catch (const rt::RunError& failure) {
      EXPECT_EQ(failure.number(), rt::error::illegalFunctionCall);
    }
    EXPECT_EQ(at(console.cursor()), Position(7, 9));
    EXPECT_EQ(at(video.cursorPosition()), Position(7, 9));
  }
}

TEST(ConsoleNumberText, SignPositionDigitsAndATrailingBlank) {
  // A number that is not negative has a blank where the minus would stand. -32768 is listed
  // because its positive value does not fit into 16 bits, so a conversion that negates first in
  // that type would go wrong.
  const std::pair<std::int16_t, const char*> cases[] = {
      {53, " 53 "}, {-5, "-5 "}, {0, " 0 "}, {-32768, "-32768 "}, {32767, " 32767 "}};
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(rt::Console::numberText(value), text);
  }
}

TEST_F(ScreenConsole, AMessageAndItsNumberShareOneRow) {
  console.clearScreen();
  console.printText("Unrecoverable error--");
  console.printNumberLine(53);
  // 21 characters of message and the four of " 53 " make 25; the 26th is the untouched screen,
  // which shows that nothing follows the number.
  EXPECT_EQ(video.rowText(1).substr(0, 26), "Unrecoverable error-- 53  ");
  EXPECT_EQ(at(console.cursor()), Position(2, 1));
}

TEST_F(ScreenConsole, TheNumberTextsTrailingBlankCountsInTheFitRule) {
  console.placeCursor(3, 77);  // four columns left: " 53 " fits
  console.printNumberLine(53);
  EXPECT_EQ(video.rowText(3).substr(76), " 53 ");

  console.placeCursor(5, 78);  // three left: it goes to the next row
  console.printNumberLine(53);
  EXPECT_EQ(video.rowText(5), blankRow());
  EXPECT_EQ(video.rowText(6).substr(0, 4), " 53 ");
  EXPECT_EQ(at(console.cursor()), Position(7, 1));
}

// A text with control bytes and the place where the cursor must be after it. The text is a
// std::string because some cases are put together from letters() and a control byte.
struct ControlCase {
  const char* name;
  Position start;
  std::string text;
  Position cursorAfter;
};

TEST_F(ScreenConsole, ControlBytesMoveTheCursorWithinTheViewArea) {
  // Tab stops are columns 1, 9, 17 and so on up to 73, and the one after that is 81, the full row.
  // CR and LF each end the line completely. The moving bytes 28 to 31 do not scroll: at the edges
  // of rows 1 to 24 the cursor stays where it is.
  const ControlCase cases[] = {
      {"tab from 1 goes to 9", {3, 1}, "\t", {3, 9}},
      {"tab writes at least one blank", {3, 9}, "\t", {3, 17}},
      {"tab from 8", {3, 8}, "\t", {3, 9}},
      {"tab from 80 fills the row", {3, 80}, "\t", {3, 81}},
      {"tab on a full row starts the next", {3, 1}, letters(80) + "\t", {4, 9}},
      {"CR ends the line", {3, 5}, "\r", {4, 1}},
      {"LF ends the line", {3, 5}, "\n", {4, 1}},
      {"11 goes home", {9, 30}, "\v", {1, 1}},
      {"28 moves right", {5, 10}, "\x1c", {5, 11}},
      {"28 from 80 goes to the next row", {5, 80}, "\x1c", {6, 1}},
      {"28 from 80 stays on row 24", {24, 80}, "\x1c", {24, 80}},
      {"29 moves left", {5, 10}, "\x1d", {5, 9}},
      {"29 from 1 goes to the row above", {5, 1}, "\x1d", {4, 80}},
      {"29 from 1 stays on row 1", {1, 1}, "\x1d", {1, 1}},
      {"29 from a full row", {5, 1}, letters(80) + "\x1d", {5, 80}},
      {"30 moves up", {5, 10}, "\x1e", {4, 10}},
      {"30 stays on row 1", {1, 10}, "\x1e", {1, 10}},
      {"31 moves down", {5, 10}, "\x1f", {6, 10}},
      {"31 stays on row 24", {24, 10}, "\x1f", {24, 10}},
      {"7 leaves the cursor", {5, 10}, "\a", {5, 10}},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    console.clearScreen();
    console.placeCursor(static_cast<std::int16_t>(c.start.first),
                        static_cast<std::int16_t>(c.start.second));
    console.printText(c.text);
    EXPECT_EQ(at(console.cursor()), c.cursorAfter);
  }
}

TEST_F(ScreenConsole, TabsWriteBlanksAndTheBellRings) {
  fillRows();
  console.placeCursor(3, 1);
  // The tab stands at column 3 and writes blanks up to column 8, over the "w 3" of the old row
  // text; c lands in column 9. The bell takes no column, so the cursor ends at 10.
  console.printText("ab\tc\a");
  EXPECT_EQ(video.rowText(3).substr(0, 10), "ab      c ");
  EXPECT_EQ(video.beeps(), 1);
  EXPECT_EQ(at(console.cursor()), Position(3, 10));
}

TEST_F(ScreenConsole, MovingBytesThenTextOverwriteWhereTheCursorWent) {
  console.clearScreen();
  console.placeCursor(5, 10);
  // From row 5, column 10: "ab" reaches 12, two steps left return to 10, and X replaces the a. One
  // up puts Y at row 4, column 11; two down put Z at row 6, column 12; one right skips column 13,
  // and W goes to 14.
  console.printText(
      "ab\x1d\x1d"
      "X\x1e"
      "Y\x1f\x1f"
      "Z\x1c"
      "W");
  EXPECT_EQ(video.rowText(4).substr(9, 3), " Y ");
  EXPECT_EQ(video.rowText(5).substr(9, 3), "Xb ");
  EXPECT_EQ(video.rowText(6).substr(9, 6), "  Z W ");
}

TEST_F(ScreenConsole, FormFeedClearsTheScreenAndOtherLowBytesShowTheirSymbol) {
  fillRows();
  console.placeCursor(10, 5);
  // The form feed clears the a and goes home, so b and three symbols take columns 1 to 4 of row 1.
  // Byte 8 is a symbol here, whereas in a command's output it moves the cursor back.
  console.printText("a\fb\x08\x1a\x01");
  EXPECT_EQ(video.rowText(1).substr(0, 5), "b\x08\x1a\x01 ");
  for (int row = 2; row <= 25; ++row) {
    EXPECT_EQ(video.rowText(row), blankRow()) << row;
  }
  EXPECT_EQ(at(console.cursor()), Position(1, 5));
}

TEST_F(ScreenConsole, BytesAbove127AreCharactersOfTheScreen) {
  console.placeCursor(2, 1);
  // Where char is signed these bytes are negative, so a plain test for values below 32 would take
  // them for control bytes. Each must fill one column.
  console.printText("\xc4\xb3\xff");
  EXPECT_EQ(video.rowText(2).substr(0, 3), "\xc4\xb3\xff");
  EXPECT_EQ(at(console.cursor()), Position(2, 4));
}

TEST_F(ScreenConsole, AnEmptyPrintLineOnlyMovesToTheNextRow) {
  fillRows();
  console.placeCursor(3, 5);
  console.printLine("");
  EXPECT_EQ(rowStart(3), "row 3 ");
  EXPECT_EQ(rowStart(4), "row 4 ");
  EXPECT_EQ(at(console.cursor()), Position(4, 1));
}

TEST_F(ScreenConsole, ClearScreenBlanksAllTwentyFiveRows) {
  fillRows();
  console.placeCursor(25, 80);
  console.clearScreen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(video.rowText(row), blankRow()) << row;
    // Looks at the last column too, so that a clear which stops short or keeps old colours is
    // noticed.
    EXPECT_EQ(video.cell(row, 80).attribute, host::lightGreyOnBlack) << row;
  }
  EXPECT_EQ(at(console.cursor()), Position(1, 1));
  console.printLine("first");
  EXPECT_EQ(rowStart(1, 5), "first");
  EXPECT_EQ(at(console.cursor()), Position(2, 1));
}

TEST_F(ScreenConsole, EveryOperationIsOneUpdate) {
  console.clearScreen();
  // Read after the clear, so that only later updates count. Each expectation raises it by exactly
  // one, even for the 200 letters, which start on a new row, wrap twice and end with a line end.
  int flushes = video.flushes();
  console.placeCursor(2, 70);
  EXPECT_EQ(video.flushes(), ++flushes);
  console.printLine(letters(200));
  EXPECT_EQ(video.flushes(), ++flushes);
  console.printNumberLine(-5);
  EXPECT_EQ(video.flushes(), ++flushes);
  console.followDirectLineEnd();
  EXPECT_EQ(video.flushes(), ++flushes);
}

TEST_F(ScreenConsole, TheScreenCursorStaysHiddenAtTheConsolePosition) {
  console.clearScreen();
  EXPECT_FALSE(video.cursorVisible());
  console.placeCursor(6, 70);
  console.printText(letters(11));
  // The screen has no column 81, so its cursor is shown at 80 while the console still remembers
  // the full row. Making it visible again does not move it.
  EXPECT_EQ(at(video.cursorPosition()), Position(6, 80)) << "column 81 is shown at 80";
  EXPECT_FALSE(video.cursorVisible());

  console.restoreCursor();
  EXPECT_TRUE(video.cursorVisible());
  EXPECT_EQ(at(video.cursorPosition()), Position(6, 80));
}

TEST_F(ScreenConsole, AfterADirectLineEndTheCursorFollowsWithinTheViewArea) {
  // From rows 24 and 25 the cursor ends at the start of row 24. A full row moves on by one row
  // only, with no second step for the pending wrap.
  const std::pair<Position, Position> cases[] = {
      {{5, 7}, {6, 1}}, {{24, 9}, {24, 1}}, {{25, 3}, {24, 1}}, {{1, 81}, {2, 1}}};
  for (const auto& [from, to] : cases) {
    console.placeCursor(static_cast<std::int16_t>(from.first), 1);
    if (from.second > 1) {
      // Columns are reached by printing because placeCursor refuses 81; 80 dots from column 1 lead
      // there.
      console.printText(std::string(static_cast<std::size_t>(from.second - 1), '.'));
    }
    ASSERT_EQ(at(console.cursor()), from);
    console.followDirectLineEnd();
    EXPECT_EQ(at(console.cursor()), to);
    EXPECT_EQ(at(video.cursorPosition()), to);
  }
}

TEST_F(ScreenConsole, AroundACommandTheCursorIsHandedOverAndTakenBack) {
  console.clearScreen();
  console.placeCursor(4, 71);
  console.printText(letters(10));
  console.handOver();
  EXPECT_TRUE(video.cursorVisible());
  EXPECT_EQ(at(video.cursorPosition()), Position(4, 80));

  // The command printed and left its cursor on row 12.
  video.placeCursor({12, 7});
  // With no followCommand before it, takeBack reads the position from the screen's cursor, so the
  // pending full row from before the command is forgotten.
  console.takeBack();
  EXPECT_FALSE(video.cursorVisible());
  EXPECT_EQ(at(console.cursor()), Position(12, 7));
  console.printText("x");
  EXPECT_EQ(video.cell(12, 7).character, 'x');
}

TEST_F(ScreenConsole, TakingBackOnRowTwentyFiveScrollsAndGoesOnAtRowTwentyFour) {
  fillRows();
  console.handOver();
  video.placeCursor({25, 30});
  console.takeBack();
  EXPECT_EQ(rowStart(1), "row 2 ");
  EXPECT_EQ(video.rowText(24), blankRow());
  EXPECT_EQ(rowStart(25), "row 25");
  // The column is dropped as well: the command left it at 30, and the console goes on at 1.
  EXPECT_EQ(at(console.cursor()), Position(24, 1));
  EXPECT_EQ(at(video.cursorPosition()), Position(24, 1));
}

// A command carried out inside the program prints through the console: the console knows
// where its output ended and never asks the screen, whatever the screen's cursor says.
TEST_F(ScreenConsole, ACommandPrintingThroughTheConsoleIsFollowedWithoutAsking) {
  struct Case {
    const char* name;
    Position start;
    std::string output;
    Position end;  // the console's position once the command is taken back
    Position lastShown;
    char last;  // the output's last shown byte, found there
  };
  // In the last case abc leads to column 4, the backspace to 3 and X replaces the c; CR returns to
  // column 1 of the same row, Y replaces the a, and the tab goes from 2 to 9 for Z. Unlike in
  // printText, CR does not end the line here.
  const std::vector<Case> cases = {
      {"a line and its end", {9, 1}, "        1 file(s) copied\r\n", {10, 1}, {9, 24}, 'd'},
      // A terminal wraps late: 80 bytes and CR LF take one row, 81 take two.
      {"a full row", {3, 1}, letters(80) + "\r\n", {4, 1}, {3, 80}, letters(80).back()},
      {"one more", {3, 1}, letters(81) + "\r\n", {5, 1}, {4, 1}, letters(81).back()},
      {"a bare line feed returns too", {5, 10}, "ab\ncd", {6, 3}, {6, 2}, 'd'},
      {"backspace, return and a tab stop", {7, 1}, "abc\bX\rY\tZ", {7, 10}, {7, 9}, 'Z'},
  };
  for (const Case& c : cases) {
    console.clearScreen();
    console.placeCursor(static_cast<std::int16_t>(c.start.first),
                        static_cast<std::int16_t>(c.start.second));
    console.handOver();
    // From here on the console works out the position from the output itself; without this call
    // takeBack would accept the false cursor set below.
    console.followCommand();
    console.commandOutput(c.output);
    video.placeCursor({1, 1});  // a query would find this
    console.takeBack();
    EXPECT_EQ(at(console.cursor()), c.end) << c.name;
    EXPECT_EQ(video.cell(c.lastShown.first, c.lastShown.second).character, c.last) << c.name;
  }
  // Column 3 lies under the tab's path from 2 to 9, so the X also shows that a tab in a command's
  // output skips cells without blanking them. These checks rely on the last case still being on
  // the screen.
  EXPECT_EQ(video.cell(7, 3).character, 'X');  // the backspace went back over the c
  EXPECT_EQ(video.cell(7, 1).character, 'Y');
}

TEST_F(ScreenConsole, ACommandsOutputScrollsTheWholeScreenAndRow25IsLeftOnTakeBack) {
  fillRows();
  console.placeCursor(25, 1);
  console.handOver();
  console.followCommand();
  // Escape and other low bytes show their symbols: a file's contents never drive the terminal.
  console.commandOutput("last\r\n\x1b[2J");
  EXPECT_EQ(rowStart(1), "row 2 ");
  EXPECT_EQ(rowStart(24, 4), "last");
  EXPECT_EQ(video.rowText(25).substr(0, 4), "\x1b[2J");
  console.takeBack();
  // Taken back on row 25: one scroll of the view area, then row 24.
  EXPECT_EQ(rowStart(1), "row 3 ");
  EXPECT_EQ(rowStart(23, 4), "last");
  EXPECT_EQ(video.rowText(24), blankRow());
  EXPECT_EQ(video.rowText(25).substr(0, 4), "\x1b[2J");
  EXPECT_EQ(at(console.cursor()), Position(24, 1));
  EXPECT_FALSE(video.cursorVisible());
}

TEST_F(ScreenConsole, TheTerminalsEchoOfTypedLinesMovesTheConsoleWithoutDrawing) {
  console.clearScreen();
  console.placeCursor(3, 1);
  console.handOver();
  console.followCommand();
  console.commandOutput("C:\\>");
  // The terminal has already shown the typed letters, so only the position moves, from column 5 to
  // 8, and those cells stay blank in this memory screen. The echoed CR LF is what brings the x to
  // row 4.
  console.followCommandEcho("dir");
  console.followCommandEcho("\r\n");
  console.commandOutput("x");
  EXPECT_EQ(video.rowText(3).substr(0, 8), "C:\\>    ");
  EXPECT_EQ(video.cell(4, 1).character, 'x');
  EXPECT_EQ(at(video.cursorPosition()), Position(4, 2));
}

TEST_F(RedirectedConsole, ACommandsOutputGoesToStandardOutputUnchanged) {
  console.printText("ab");
  EXPECT_EQ(console.streamColumn(), 3);
  console.handOver();
  console.followCommand();
  // A bare LF stays a bare LF here, whereas printText would send CR LF. The column is still
  // counted: after "three" it is 6, and takeBack keeps it for the next fit check.
  console.commandOutput("one\ntwo\r\nthree");
  console.takeBack();
  EXPECT_EQ(dos.standardOutput, "abone\ntwo\r\nthree");
  EXPECT_EQ(console.streamColumn(), 6);
  EXPECT_EQ(video.rowText(1), blankRow());
}

class ConsoleStartingOnRow25 : public ScreenConsole {
 protected:
  ConsoleStartingOnRow25() : ScreenConsole(false, {25, 3}) {}
};

// The rows are filled after the console was built, so seeing them moved proves that the scroll
// waits for the first print. The second print must not scroll again. The start column is kept: x
// goes to column 3 and y to 4.
TEST_F(ConsoleStartingOnRow25, FirstUseScrollsOnceAndStartsOnRow24) {
  fillRows();
  console.printText("x");
  console.printText("y");
  EXPECT_EQ(rowStart(1), "row 2 ");
  EXPECT_EQ(rowStart(23), "row 24");
  EXPECT_EQ(video.rowText(24).substr(0, 5), "  xy ");
  EXPECT_EQ(rowStart(25), "row 25");
}

TEST_F(ConsoleStartingOnRow25, ClearingFirstNeedsNoScroll) {
  fillRows();
  console.clearScreen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(video.rowText(row), blankRow()) << row;
  }
}

TEST_F(ScreenConsole, TheStartPositionIsTheScreensCursor) {
  host::MemoryVideo started(80, 25, {9, 12});
  rt::Console fresh(started, dos, false);
  EXPECT_EQ(at(fresh.cursor()), Position(9, 12));
  fresh.printText("x");
  EXPECT_EQ(started.cell(9, 12).character, 'x');
}

TEST_F(RedirectedConsole, PrintedTextGoesToStandardOutputWithLineEndsAsCrLf) {
  console.printLine("abc");
  // A single CR or LF in the text becomes CR LF in the stream. The c leaves the column at 2, so
  // "-5 " follows it directly.
  console.printText("a\rb\nc");
  console.printNumberLine(-5);
  EXPECT_EQ(dos.standardOutput, "abc\r\na\r\nb\r\nc-5 \r\n");
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(video.rowText(row), blankRow()) << row;
  }
}

TEST_F(RedirectedConsole, EachPrintIsOneWrite) {
  console.printText(letters(70));
  EXPECT_EQ(dos.writes, 1);
  // After 70 letters ten columns are left, too few for 20. Both line ends and the text must be
  // gathered before DOS is called once.
  console.printLine(letters(20));  // a line end in front, the text, a line end
  EXPECT_EQ(dos.writes, 2);
  console.printText("");
  EXPECT_EQ(dos.writes, 2) << "nothing to write";
}

struct StreamCase {
  const char* name;
  std::vector<std::string> texts;  // printed with printText, in order
  std::string bytes;
  // The column for the next byte, from 1 to 81, where 81 is a full row as on the screen.
  int column;
};

TEST(ConsoleStreamColumn, TheFitRuleCountsTheStreamsColumn) {
  const std::string a70(70, 'a');
  // With 70 bytes out, ten more fit and give 81, but eleven get CR LF first and give 12. Tabs, 11
  // and 12 are sent unchanged and only change the count: "ab" and a tab give 9, the next tab 17.
  // After 11 the column is 1, so 80 bytes fit; the form feed then meets a full row, gets CR LF in
  // front and sets it back to 1.
  const StreamCase cases[] = {
      {"counts bytes", {"abc"}, "abc", 4},
      {"fits into the columns left", {a70, std::string(10, 'b')}, a70 + std::string(10, 'b'), 81},
      {"one too many gets a line end first",
       {a70, std::string(11, 'b')},
       a70 + "\r\n" + std::string(11, 'b'),
       12},
      {"line ends in the text reset it",
       {a70 + "\n", std::string(80, 'b')},
       a70 + "\r\n" + std::string(80, 'b'),
       81},
      {"a tab goes to the next tab stop", {"ab\t", "\t"}, "ab\t\t", 17},
      {"11 and 12 reset it",
       {a70 + "\v", std::string(80, 'b'), "\f"},
       a70 + "\v" + std::string(80, 'b') + "\r\n\f",
       1},
      {"a full stream row sends any text on",
       {std::string(80, 'a'), "b"},
       std::string(80, 'a') + "\r\nb",
       2},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new console for each case, because the column carries over from one print to the next.
    host::MemoryVideo video;
    testing_support::FakeDos dos;
    rt::Console console(video, dos, true);
    for (const std::string& text : c.texts) {
      console.printText(text);
    }
    EXPECT_EQ(dos.standardOutput, c.bytes);
    EXPECT_EQ(console.streamColumn(), c.column);
  }
}

TEST_F(RedirectedConsole, PlacingTheCursorDoesNotMoveTheStream) {
  console.printText(letters(70));
  // The stream cannot go back, so its column stays at 71 and the 20 letters still need a line end
  // first, although the screen's cursor is at column 1.
  console.placeCursor(1, 1);
  console.printText(letters(20));
  EXPECT_EQ(dos.standardOutput, letters(70) + "\r\n" + letters(20));
}

TEST_F(RedirectedConsole, ClearingAndPlacingStillActOnTheScreen) {
  fillRows();
  console.placeCursor(12, 40);
  EXPECT_EQ(at(video.cursorPosition()), Position(12, 40));
  console.clearScreen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(video.rowText(row), blankRow()) << row;
  }
  EXPECT_EQ(at(video.cursorPosition()), Position(1, 1));
  EXPECT_TRUE(dos.standardOutput.empty());
}

TEST_F(RedirectedConsole, AFailedWriteLosesTheTextAndTheRunGoesOn) {
  dos.failWrites = true;
  console.printLine("lost");
  dos.failWrites = false;
  console.printLine("kept");
  // The lost text is neither kept for later nor sent again, and the failure does not reach the
  // caller as an exception.
  EXPECT_EQ(dos.standardOutput, "kept\r\n");
}

// Joins all echoed bytes and counts the calls, so that a test can check both the content and that
// a print arrives in one piece.
class RecordingEcho : public rt::EchoSink {
 public:
  std::string bytes;
  int calls = 0;
  void echo(std::string_view text) override {
    bytes += text;
    ++calls;
  }
};

TEST_F(ScreenConsole, ThePrinterEchoGetsEveryPrintedTextAndLineEnd) {
  RecordingEcho printer;
  console.setEchoSink(&printer);
  console.placeCursor(1, 70);
  console.printText("ab");
  // The "ab" ended at column 72, which leaves nine columns for 20 letters. The line end put in
  // front by the fit rule is echoed too, in the same call as the text and its own line end.
  console.printLine(letters(20));  // no room left: a line end first
  console.printNumberLine(7);
  console.printText("");
  EXPECT_EQ(printer.bytes, "ab\r\n" + letters(20) + "\r\n 7 \r\n");
  // One call for each of the three prints that produced something; the empty text makes none.
  EXPECT_EQ(printer.calls, 3);

  // A null sink turns the echo off, and printing goes on without it.
  console.setEchoSink(nullptr);
  console.printLine("not echoed");
  EXPECT_EQ(printer.calls, 3);
}

TEST_F(RedirectedConsole, ThePrinterEchoFollowsRedirectedOutputToo) {
  RecordingEcho printer;
  console.setEchoSink(&printer);
  console.printLine("a\rb");
  // The echo gets the text's own CR as it is, while standard output gets CR LF for it. Only the
  // line end added by printLine is CR LF in both.
  EXPECT_EQ(printer.bytes, "a\rb\r\n");
  EXPECT_EQ(dos.standardOutput, "a\r\nb\r\n");
}

}  // namespace
