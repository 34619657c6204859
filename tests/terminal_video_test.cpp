// The terminal screen's bytes for TERM=xterm: one write per update, the scroll region, the
// cursor left where the console stands, the character set, and asking the terminal where its
// cursor is over a pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/terminal/cursor_report.h"
#include "host/terminal/posix/terminal_capabilities.h"
#include "host/terminal/posix/video_terminal.h"
#include "host/terminal/screen_factory.h"
#include "host/terminal/video_memory.h"

namespace {

// Sets one environment variable, or removes it when the value is null, for as long as the object
// lives, then puts back what was there. A variable that was absent is removed again rather than
// left empty.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, because the pointer from getenv need not survive
    // a later setenv or unsetenv.
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// A socket that keeps every write as one message, so that writes can be counted.
class MessageTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds_), 0);
    // The screen takes over this end of the pair, which is why TearDown closes only the other one.
    video_ = host::TerminalVideo::open(fds_[0], /*ownsFd=*/true);
    ASSERT_NE(video_, nullptr);
    // Expected bytes are built from the same terminal entry the screen uses, so the tests depend
    // on the order of the capabilities and not on their spelling.
    caps_ = *host::loadCapabilities(fds_[1]);
  }
  void TearDown() override {
    video_.reset();
    ::close(fds_[1]);
  }

  // Takes all messages waiting, one string for each write, and returns at once when there are
  // none. Reading uses them up, so a bare call also serves to discard what earlier steps sent.
  std::vector<std::string> writes() {
    std::vector<std::string> messages;
    // A message longer than the buffer would be cut off and its rest lost, so the buffer has to
    // hold the largest single update.
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0) {
        return messages;
      }
      messages.emplace_back(buffer, static_cast<std::size_t>(got));
    }
  }

  // Rows and columns count from 1 in the tests and from 0 in the capability's parameters: cup(3,
  // 5) formats it with 2 and 4.
  std::string cup(int row, int column) const {
    return host::formatCapability(caps_.cursorAddress, row - 1, column - 1);
  }

  // Members are built before SetUp runs, so the terminal type and the locale are already in place
  // when the screen is opened.
  ScopedEnv term_{"TERM", "xterm"};
  ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
  int fds_[2] = {-1, -1};
  std::unique_ptr<host::TerminalVideo> video_;
  host::TerminalCapabilities caps_;
};

TEST_F(MessageTerminal, AnUpdateIsOneWriteEndingAtThePlacedCursor) {
  EXPECT_EQ(video_->rows(), 24) << "no window size: the entry's lines";
  EXPECT_EQ(video_->columns(), 80);

  video_->showCursor(false);
  video_->clearRows(1, 24);
  video_->writeCells(3, 5, "hi");
  video_->placeCursor({3, 7});
  video_->flush();
  const std::vector<std::string> sent = writes();
  ASSERT_EQ(sent.size(), 1U);
  const std::string& update = sent[0];
  EXPECT_EQ(update.rfind(caps_.hideCursor, 0), 0U) << "hidden before anything moves";
  // The region's parameters count from 0, so rows 1 to 23 are given as 0 and 22; the last of the
  // 24 rows stays out of the scrolling.
  const std::size_t region = update.find(host::formatCapability(caps_.scrollRegion, 0, 22));
  ASSERT_NE(region, std::string::npos) << "rows 1 to 23 scroll";
  EXPECT_LT(region, update.find(cup(3, 5) + "hi"));
  EXPECT_TRUE(update.ends_with(cup(3, 5) + "hi")) << "which leaves the cursor at 3,7";

  // Drawing "x" moves the terminal's cursor to 3,2, so the update must end by moving it back to
  // 3,7, the place set earlier.
  video_->writeCells(3, 1, "x");
  video_->flush();
  EXPECT_EQ(writes(), std::vector<std::string>{cup(3, 1) + "x" + cup(3, 7)});

  video_->flush();
  EXPECT_TRUE(writes().empty()) << "nothing to send";

  video_->placeCursor({3, 7});
  video_->flush();
  EXPECT_TRUE(writes().empty()) << "the cursor stands there already";

  // After a write by someone else the remembered position no longer counts, so the same place is
  // sent although the console never moved it.
  video_->noteOutsideWrite();
  video_->flush();
  EXPECT_EQ(writes(), std::vector<std::string>{cup(3, 7)}) << "others moved it";
}

// What the terminal has already is not sent again: the colours, a scroll region, the cursor's
// place, and a cursor shown for one command and the next.
TEST_F(MessageTerminal, StateTheTerminalHasIsNotSentAgain) {
  const std::string colours = host::formatCapability(caps_.foreground, 7);
  video_->showCursor(false);
  video_->writeCells(1, 1, "a");
  video_->flush();
  ASSERT_NE(writes().at(0).find(colours), std::string::npos);

  // Writing "a" at 1,1 left the cursor at 1,2, exactly where "b" goes, so one byte is the whole
  // update.
  video_->writeCells(1, 2, "b");
  video_->flush();
  EXPECT_EQ(writes(), std::vector<std::string>{"b"}) << "colours and place known";

  video_->showCursor(true);
  video_->flush();
  ASSERT_EQ(writes().size(), 1U);
  // A hidden cursor is not sent until something is drawn. Each round here hides and shows again
  // without drawing, so the two cancel out and no flush has anything to write.
  for (int command = 0; command < 3; ++command) {
    video_->showCursor(false);
    video_->flush();
    video_->showCursor(true);
    video_->flush();
  }
  EXPECT_TRUE(writes().empty()) << "commands one after the other";

  video_->showCursor(false);
  video_->writeCells(2, 1, "c");
  video_->flush();
  const std::vector<std::string> sent = writes();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].rfind(caps_.hideCursor, 0), 0U) << "hidden with the next drawing";

  video_->cursor();  // a program ran: it may have changed anything
  // Discards whatever cursor() itself sent, so that the first message read below is the next
  // drawing.
  writes();
  video_->writeCells(3, 1, "d");
  video_->flush();
  EXPECT_NE(writes().at(0).find(colours), std::string::npos);
}

// Rows are erased, not written with blanks, and rows that reach the bottom in one erase.
TEST_F(MessageTerminal, ClearingErases) {
  // The first two calls together reach row 24, so they become a single erase from 1,1 to the end
  // of the screen. Rows 5 and 6 stop short of the bottom and are erased line by line.
  video_->clearRows(1, 23);
  video_->clearRows(24, 24);
  video_->clearRows(5, 6);
  video_->flush();
  const std::vector<std::string> sent = writes();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].find(' '), std::string::npos) << "no blanks";
  EXPECT_NE(sent[0].find(cup(1, 1) + caps_.clearToScreenEnd), std::string::npos);
  EXPECT_NE(sent[0].find(cup(5, 1) + caps_.clearToLineEnd + cup(6, 1) + caps_.clearToLineEnd),
            std::string::npos);
}

TEST_F(MessageTerminal, ScrollingUsesTheRegionAndCellsStayInTheirRow) {
  video_->scrollUp(1, 23);
  // Column 79 of 80 leaves room for two characters, so "ab" is sent and "cdef" is dropped instead
  // of wrapping into row 3.
  video_->writeCells(2, 79, "abcdef");
  video_->beep();
  video_->flush();
  const std::vector<std::string> sent = writes();
  ASSERT_EQ(sent.size(), 1U);
  // The terminal scrolls when a line feed comes at the bottom of the region, so the cursor has to
  // go to row 23 first.
  EXPECT_NE(sent[0].find(cup(23, 1) + caps_.scrollForward), std::string::npos);
  EXPECT_NE(sent[0].find(cup(2, 79) + "ab"), std::string::npos);
  EXPECT_EQ(sent[0].find("abc"), std::string::npos) << "nothing past the last column";
  EXPECT_NE(sent[0].find(caps_.ringBell), std::string::npos);
}

TEST_F(MessageTerminal, ShowingTheCursorGivesOthersTheWholeScreenToScroll) {
  const std::string viewArea = host::formatCapability(caps_.scrollRegion, 0, 22);
  const std::string wholeScreen = host::formatCapability(caps_.scrollRegion, 0, 23);
  video_->showCursor(false);
  video_->writeCells(1, 1, "x");
  video_->flush();
  writes();

  video_->placeCursor({4, 2});
  video_->showCursor(true);
  video_->flush();
  // The exact order matters: setting the scroll region sends an xterm's cursor home, so the move
  // to 4,2 must follow it, and the cursor is shown only once it stands there.
  EXPECT_EQ(writes(), std::vector<std::string>{wholeScreen + cup(4, 2) + caps_.normalCursor});

  // A command ran; the console takes the terminal back and draws again.
  video_->showCursor(false);
  video_->writeCells(1, 1, "y");
  video_->flush();
  const std::vector<std::string> sent = writes();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_NE(sent[0].find(viewArea), std::string::npos);
}

TEST_F(MessageTerminal, TheRestoreSequenceGivesTheWholeScreenBackWithAVisibleCursor) {
  const std::string& restore = video_->restoreSequence();
  EXPECT_NE(restore.find(host::formatCapability(caps_.scrollRegion, 0, 23)), std::string::npos);
  EXPECT_TRUE(restore.ends_with(caps_.resetAttributes + caps_.normalCursor));
  // The position is saved before anything else, since setting the scroll region would otherwise
  // lose it.
  EXPECT_EQ(restore.rfind(caps_.saveCursor, 0), 0U);
}

// Draws the bytes at 1,1 on a fresh screen under the given locale and returns the first message
// sent, or an empty string when there was none. The variables are set before the screen is opened
// and put back on return.
std::string cellsSent(const char* locale, std::string_view bytes) {
  ScopedEnv term("TERM", "xterm");
  ScopedEnv lang("LC_ALL", locale);
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
  {
    auto video = host::TerminalVideo::open(fds[0], true);
    video->writeCells(1, 1, bytes);
    video->flush();
  }
  char buffer[4096];
  // The screen is gone by now, but a message already queued can still be read after the other end
  // has closed.
  const ssize_t got = ::recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT);
  ::close(fds[1]);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

TEST(TerminalCharacters, ThePcCharacterSetBecomesUtf8OrPlainAscii) {
  // The bytes after "A" must come out as U+2500, U+263A, U+2302 and U+00DF; the two below 0x80 are
  // also drawn as characters and not sent as control codes.
  const std::string utf8 = cellsSent("C.UTF-8", "A\xc4\x01\x7f\xe1");
  EXPECT_NE(utf8.find("A\u2500\u263a\u2302\u00df"), std::string::npos);

  // Without UTF-8 the line and the face each become one "?", so the columns still match, while
  // plain ASCII such as "~" passes unchanged.
  const std::string ascii = cellsSent("C", "A\xc4\x01~");
  EXPECT_NE(ascii.find("A??~"), std::string::npos);
}

// The expected counts fit nine bits to a character, rounded up: 5 ms at 9600 baud is 48 bits, 48 /
// 9 = 5.3, so 6 characters; at 38400 baud it is 192 bits, so 22. Even half a millisecond gives
// one.
TEST(TerminalPadding, DelaysAreTimingNeverText) {
  host::PaddingRule xon;  // the default: an xon terminal on a fast line
  xon.baudRate = 38400;
  host::PaddingRule slow;
  slow.xonXoff = false;
  slow.baudRate = 9600;
  // The rules below copy `slow` and change one thing each, so `slow` must be complete first. Here
  // padding is needed only from 19200 baud, and the line runs at 9600.
  host::PaddingRule belowSpeed = slow;
  belowSpeed.paddingBaudRate = 19200;
  host::PaddingRule noPad = slow;
  noPad.noPadCharacter = true;
  host::PaddingRule starPad = slow;
  starPad.padCharacter = '*';
  // Built with a length, because a "\0" literal would convert to an empty string. The expected
  // text is a std::string for the same reason.
  const std::string nul(1, '\0');
  struct Case {
    const char* capability;
    const host::PaddingRule* rule;
    std::string sent;
  };
  const Case cases[] = {
      {"\x1b[1;1H$<5>", &xon, "\x1b[1;1H"},  // xon: the terminal paces itself
      {"\x1b[m\x0f$<2>", &xon, "\x1b[m\x0f"},
      {"a$<5/>b", &xon, "a" + std::string(22, '\0') + "b"},  // mandatory: 5 ms at 38400 baud
      {"a$<5>", &slow, "a" + std::string(6, '\0')},          // 5 ms at 9600 baud: 6 characters
      {"a$<2*>", &slow, "a" + std::string(3, '\0')},
      {"a$<0.5>", &slow, "a" + nul},
      {"a$<5>", &belowSpeed, "a"},
      {"a$<5>", &noPad, "a"},
      {"a$<2>", &starPad, "a***"},
      {"$5 $<x> $<5", &slow, "$5 $<x> $<5"},  // no delays: text as it stands
      {"", &slow, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capability);
    EXPECT_EQ(host::withPadding(c.capability, *c.rule), c.sent);
  }
}

// The vt100 entry pads nearly everything; on an xon terminal none of it is needed, and none of
// it may show.
TEST(TerminalPadding, AVt100ScreenSendsNoDelayAsText) {
  ScopedEnv term("TERM", "vt100");
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
  auto video = host::TerminalVideo::open(fds[0], /*ownsFd=*/true);
  ASSERT_NE(video, nullptr);
  video->clearRows(1, 25);
  video->writeCells(8, 1, "Your packet");
  video->scrollUp(1, 24);
  video->placeCursor({9, 1});
  video->showCursor(true);
  video->flush();
  std::string sent;
  char buffer[65536];
  // Gathers every message until none is waiting, so the check covers all that was sent, however
  // many writes it took.
  for (ssize_t got; (got = ::recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
    sent.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_NE(sent.find("Your packet"), std::string::npos);
  // "$<" opens a delay in a terminal entry, so finding it in the output means that a delay was
  // sent as text.
  EXPECT_EQ(sent.find("$<"), std::string::npos) << sent;
  EXPECT_EQ(video->restoreSequence().find("$<"), std::string::npos);
  video.reset();
  ::close(fds[1]);
}

TEST(TerminalOpen, NoUsableEntryMeansNoTerminalScreen) {
  // Covers an entry too poor to draw with and no TERM at all. The cast gives both list elements
  // one type, without which the loop would not compile.
  for (const char* term : {"dumb", static_cast<const char*>(nullptr)}) {
    ScopedEnv env("TERM", term);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    EXPECT_EQ(host::TerminalVideo::open(fds[0], true), nullptr);
    ::close(fds[1]);

    // Even with standard output said to be a terminal, the factory falls back to a screen in
    // memory of 80 by 25 and asks for plain lines.
    const host::Screen screen = host::openScreen(/*stdoutIsTerminal=*/true);
    EXPECT_TRUE(screen.plainLines);
    auto* memory = dynamic_cast<host::MemoryVideo*>(screen.video.get());
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->columns(), 80);
    EXPECT_EQ(memory->rows(), 25);
  }
}

// A pseudo-terminal of 100 by 30 whose other end can answer the question for the cursor.
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    // The size is given when the pair is made, so it is already there when the screen is opened.
    size.ws_row = 30;
    size.ws_col = 100;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    video_ = host::TerminalVideo::open(slave_);
    ASSERT_NE(video_, nullptr);
    caps_ = *host::loadCapabilities(slave_);
  }
  void TearDown() override {
    // The screen goes first, while its descriptor is still open; here the fixture closes both ends
    // itself.
    video_.reset();
    ::close(slave_);
    ::close(master_);
  }

  // Reads what the program sends until the question comes, then gives `answer`.
  std::thread answerWith(std::string answer) {
    // The thread uses the fixture's members, so a test must join it before it ends.
    return std::thread([this, answer] {
      std::string seen;
      char buffer[1024];
      // The question may arrive split over several reads or behind other output, so the search
      // runs over all that was seen so far.
      while (seen.find(caps_.askCursor) == std::string::npos) {
        pollfd ready{master_, POLLIN, 0};
        // A question that never comes ends the thread after two seconds, so that join() cannot
        // hang the test.
        if (::poll(&ready, 1, 2000) <= 0) {
          return;
        }
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) {
          return;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
      }
      // An empty answer plays a terminal that takes the question and stays silent.
      if (!answer.empty()) {
        EXPECT_EQ(::write(master_, answer.data(), answer.size()),
                  static_cast<ssize_t>(answer.size()));
      }
    });
  }

  ScopedEnv term_{"TERM", "xterm"};
  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<host::TerminalVideo> video_;
  host::TerminalCapabilities caps_;
};

TEST_F(PseudoTerminal, TheWindowSizeIsTheScreenSize) {
  EXPECT_EQ(video_->rows(), 30);
  EXPECT_EQ(video_->columns(), 100);
}

TEST_F(PseudoTerminal, TheTerminalSaysWhereItsCursorIs) {
  termios before{};
  ASSERT_EQ(::tcgetattr(slave_, &before), 0);
  video_->placeCursor({2, 2});
  // The answering thread starts first, because cursor() waits on this one for the reply. The
  // answer 7;12 differs from the placed 2,2, so a remembered position would not pass.
  std::thread terminal = answerWith("\x1b[7;12R");
  const host::ScreenPosition found = video_->cursor();
  terminal.join();
  EXPECT_EQ(found.row, 7);
  EXPECT_EQ(found.column, 12);

  termios after{};
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  // These flags include echo and line-wise input, which a program run afterwards would notice if
  // they stayed changed.
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "the terminal's modes are put back";
}

// Going on at the last placed position would write over what a command printed since; the
// bottom row is below all of it. A terminal that did not answer once is not asked again.
TEST_F(PseudoTerminal, WithoutAnAnswerTheBottomRowCountsAndTheTerminalIsNotAskedAgain) {
  video_->placeCursor({5, 9});
  std::thread terminal = answerWith("");
  const host::ScreenPosition found = video_->cursor();
  terminal.join();
  EXPECT_EQ(found.row, 30);
  EXPECT_EQ(found.column, 1);

  video_->placeCursor({6, 3});
  video_->flush();
  // Nobody is answering this time: a second question would stay unread at the master side, where
  // the loop below would find it.
  const host::ScreenPosition again = video_->cursor();
  EXPECT_EQ(again.row, 30);
  EXPECT_EQ(again.column, 1);
  std::string sent;
  char buffer[1024];
  // Reads until the terminal has been quiet for 100 ms. The move to 6,3 may be among the bytes;
  // only the question must be missing.
  for (pollfd ready{master_, POLLIN, 0}; ::poll(&ready, 1, 100) > 0;) {
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    sent.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(sent.find(caps_.askCursor), std::string::npos) << "asked a second time";
}

// "%i" in the form means that the terminal counts from 1. Without it a reply of 0;0 is the top
// left corner, which the result gives as 1,1. A reply cut short or without its row gives no
// position.
TEST(CursorReport, TheAnswerIsReadInTheFormTheEntryGives) {
  struct Case {
    const char* form;
    const char* reply;
    std::optional<std::pair<int, int>> position;
  };
  const Case cases[] = {
      {"\x1b[%i%d;%dR", "\x1b[5;7R", std::pair{5, 7}},
      {"\x1b[%i%d;%dR", "ab\x1b[12;80R", std::pair{12, 80}},  // keys typed before it
      {"\x1b[%i%d;%dR", "\x1b[12;", std::nullopt},
      {"\x1b[%i%d;%dR", "\x1b[;5R", std::nullopt},
      {"\x1b[%d;%dR", "\x1b[0;0R", std::pair{1, 1}},  // counted from 0
      {"\x1b[%p1%d;%dR", "\x1b[5;7R", std::nullopt},  // a form this reader does not know
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply + 1);
    const auto found = host::parseCursorReport(c.form, c.reply);
    // Ends the test on a mismatch, so wherever a position was found below, the case has one to
    // compare with.
    ASSERT_EQ(found.has_value(), c.position.has_value());
    if (found) {
      EXPECT_EQ(std::pair(found->row, found->column), *c.position);
    }
  }
}

}  // namespace
