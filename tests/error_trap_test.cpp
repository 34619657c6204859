// The error trap driven through a small run frame: which failures reach the handler, what a
// retry restarts, and the fatal report byte for byte.
#include "rt/error_trap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/terminal/video_memory.h"
#include "rt/console.h"
#include "run/run_frame.h"
#include "support/fake_dos.h"

namespace {

using rt::ExitCode;

class TrapHarness {
 public:
  // Both console facts start out false, so a fatal end asks for no key unless a test sets them
  // again.
  TrapHarness()
      : console(video, dos, /*redirected=*/true), trap(dos, console, table), frame(table, trap) {
    trap.setConsoleFacts(false, false);
  }

  // A run ends in one of two ways: the frame returns the code, or RunEnded carries it out as an
  // exception. Both come back as a plain code here.
  ExitCode run() {
    try {
      return frame.run();
    } catch (const rt::RunEnded& ended) {
      return ended.code;
    }
  }

  // The location the report gives for a failure in the given step's last operation.
  std::string addressAfter(std::string_view step, int operations = 1) const {
    // An operation takes 3 in the offset, and a failure is located just past the operation that
    // failed. A step starting at 0x10 gives 1A4F:0013 with one operation and 1A4F:0016 with two.
    const auto offset = table.startOf(frame.indexOf(step)) + 3 * operations;
    char text[16];
    std::snprintf(text, sizeof text, "1A4F:%04X", static_cast<unsigned>(offset));
    return text;
  }

  // Members are constructed in this order, and the later ones are given the earlier: the console
  // takes video and dos, the trap takes dos, console and table, the frame takes table and trap.
  // Keep the order when adding a member.
  testing_support::FakeDos dos;
  host::MemoryVideo video{80, 25};
  rt::Console console;
  rt::StepTable table;
  rt::ErrorTrap trap;
  run::RunFrame frame;
  std::string trace;
};

// The whole text is compared, so the line ends at both ends and the two spaces after the module
// name count.
std::string report(std::string_view message, std::string_view address) {
  return "\r\n" + std::string(message) + " in line 0 of module BRIXSEL  at address " +
         std::string(address) + "\r\n";
}

TEST(ErrorTrap, ClassZeroFailureEntersTheHandlerWhichEndsTheRun) {
  TrapHarness h;
  // The handler's index is looked up when this step runs, not when it is added, so the handler may
  // be added further down.
  h.frame.add("install", [&] { h.trap.installTrap(h.frame.indexOf("handler")); });
  h.frame.add("fail", [] { rt::raiseError(53); });
  // Stands between the failure and the handler: an empty mark in the trace shows that control
  // jumped over it.
  h.frame.add("never", [&] { h.trace += "never;"; });
  h.frame.add("handler", [&] {
    h.trace += "handler " + std::to_string(h.trap.errorNumber()) + ";";
    h.trap.endRun();
  });

  // Ending while the error is still being handled gives recovery, not normal.
  EXPECT_EQ(h.run(), ExitCode::recovery);
  EXPECT_EQ(h.trace, "handler 53;");
  EXPECT_EQ(h.dos.directOutput, "");
  EXPECT_EQ(h.trap.state(), rt::TrapState::ended);
}

TEST(ErrorTrap, RetryRestartsTheFailedStepEvenWhenItsLastOperationFailed) {
  TrapHarness h;
  int attempts = 0;
  h.frame.add("install", [&] { h.trap.installTrap(h.frame.indexOf("handler")); });
  h.frame.add(
      "two operations",
      [&] {
        h.trace += "first;";
        // Moves the place on to the second operation; the count of 2 given to add must cover it.
        h.frame.nextOperation();
        // The last operation's place is exactly the next step's start.
        if (++attempts == 1) {
          rt::raiseError(53);
        }
        h.trace += "done;";
      },
      2);
  h.frame.add("after", [&] {
    // A retry that succeeds clears the error number, so this step sees 0 and endRun gives the
    // normal code.
    h.trace += "after " + std::to_string(h.trap.errorNumber()) + ";";
    h.trap.endRun();
  });
  h.frame.add("handler", [&] { h.trap.retryFailedStep(); });

  EXPECT_EQ(h.run(), ExitCode::normal);
  EXPECT_EQ(h.trace, "first;first;done;after 0;");
}

TEST(ErrorTrap, SecondFailureOfTheRetriedStepEntersTheHandlerAgain) {
  TrapHarness h;
  int handled = 0;
  h.frame.add("install", [&] { h.trap.installTrap(h.frame.indexOf("handler")); });
  h.frame.add("fail", [] { rt::raiseError(53); });
  h.frame.add("handler", [&] {
    // The first two failures are retried and the third ends the run. endRun leaves by an
    // exception, so the retry below it is not reached then.
    if (++handled == 3) {
      h.trap.endRun();
    }
    h.trap.retryFailedStep();
  });
  EXPECT_EQ(h.run(), ExitCode::recovery);
  EXPECT_EQ(handled, 3);
}

TEST(ErrorTrap, HandBackReportsThePlaceOfTheOriginalFailure) {
  TrapHarness h;
  h.frame.add("install", [&] { h.trap.installTrap(h.frame.indexOf("handler")); });
  h.frame.add("read", [] { rt::raiseError(62); });
  // Does nothing and runs on into the next step, which is still part of the handling.
  h.frame.add("handler", [] {});
  h.frame.add("hand back", [&] { h.trap.handBack(); });

  EXPECT_EQ(h.run(), ExitCode::fatal);
  EXPECT_EQ(h.dos.directOutput, report("Input past end of file", h.addressAfter("read")));
}

TEST(ErrorTrap, FailuresThatNeverReachTheHandler) {
  struct Case {
    const char* name;
    bool install;
    std::uint16_t number;
    // Raises a second error, 76, from within the handler; the report must then name that one and
    // not 53.
    bool failInHandler;
    std::string message;
  };
  // The class is the high byte of the number: 0x9007 has class 0x90 and passes an installed
  // handler by, while 53 is 0x0035, class 0, and passes it by only without a trap or when raised
  // inside the handler.
  const Case cases[] = {
      {"before installTrap", false, 53, false, "File not found"},
      {"inside the handler", true, 53, true, "Path not found"},
      {"class 0x90", true, 0x9007, false, "Out of stack space"},
      {"unprintable number", false, 1, false, "Unprintable error"},
      {"number 200 has no text", false, 200, false, "Unprintable error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrapHarness h;
    bool handled = false;
    h.frame.add("install", [&] {
      if (c.install) {
        h.trap.installTrap(h.frame.indexOf("handler"));
      }
    });
    h.frame.add("fail", [&] { rt::raiseError(c.number); });
    h.frame.add("handler", [&] {
      handled = true;
      if (c.failInHandler) {
        rt::raiseError(76);
      }
    });

    EXPECT_EQ(h.run(), ExitCode::fatal);
    EXPECT_EQ(handled, c.failInHandler);
    // The place belongs to the failure that ended the run, so an error inside the handler is
    // located there and not at the step that failed first.
    const auto where = c.failInHandler ? h.addressAfter("handler") : h.addressAfter("fail");
    EXPECT_EQ(h.dos.directOutput, report(c.message, where));
  }
}

TEST(ErrorTrap, RetryOutsideTheHandlerRaisesResumeWithoutError) {
  TrapHarness h;
  h.frame.add("install", [&] { h.trap.installTrap(h.frame.indexOf("handler")); });
  // No error is being handled here, so the retry itself raises 20. That is a class 0 error like
  // any other and enters the handler.
  h.frame.add("retry", [&] { h.trap.retryFailedStep(); });
  h.frame.add("handler", [&] {
    h.trace = std::to_string(h.trap.errorNumber());
    h.trap.endRun();
  });
  EXPECT_EQ(h.run(), ExitCode::recovery);
  EXPECT_EQ(h.trace, "20");
}

TEST(ErrorTrap, ConsoleInUseWaitsForAKeyAfterTheReport) {
  TrapHarness h;
  h.trap.setConsoleFacts(true, true);
  h.frame.add("fail", [] { rt::raiseError(6); });
  EXPECT_EQ(h.run(), ExitCode::fatal);
  // The report ends its own line and the question starts with another line end, which leaves one
  // empty row between them.
  EXPECT_EQ(h.dos.directOutput,
            report("Overflow", h.addressAfter("fail")) + "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(h.dos.keysRead, 1);
}

TEST(ErrorTrap, NoWaitWhenEitherStandardHandleIsRedirected) {
  // One false fact of the two is enough to drop the wait.
  for (const auto& [in, out] : {std::pair{true, false}, std::pair{false, true}}) {
    TrapHarness h;
    h.trap.setConsoleFacts(in, out);
    h.frame.add("fail", [] { rt::raiseError(6); });
    EXPECT_EQ(h.run(), ExitCode::fatal);
    EXPECT_EQ(h.dos.keysRead, 0);
  }
}

TEST(ErrorTrap, DosVersionClassIsReportedWithoutLocationOrWait) {
  TrapHarness h;
  h.trap.setConsoleFacts(true, true);
  // Both facts are true, so it is the class of the number that suppresses the wait, not the
  // console.
  h.frame.add("fail", [] { rt::raiseError(0x9800); });
  EXPECT_EQ(h.run(), ExitCode::fatal);
  EXPECT_EQ(h.dos.directOutput, "\r\nRequires DOS 2.10 or later\r\n");
  EXPECT_EQ(h.dos.keysRead, 0);
}

TEST(ErrorTrap, BreakEndsTheRunWithoutTheHandler) {
  TrapHarness h;
  h.trap.setConsoleFacts(true, true);
  bool handled = false;
  h.frame.add("install", [&] { h.trap.installTrap(h.frame.indexOf("handler")); });
  h.frame.add("break", [&] { h.trap.breakRun(); });
  h.frame.add("handler", [&] { handled = true; });
  EXPECT_EQ(h.run(), ExitCode::breakKey);
  EXPECT_FALSE(handled);
  EXPECT_EQ(h.dos.directOutput, "*Break*\r\nHit any key to return to system\r\n");
  // The run flushes the keyboard once; a key typed ahead could otherwise answer the question at
  // once.
  EXPECT_EQ(h.dos.keyboardFlushes, 1);
}

// A lock that cannot be had is no failure of the run the user must acknowledge: the trap's
// handler never sees it, nothing waits for a key, and its line goes to standard error once
// everything is put back, after the notes the run left before it.
TEST(ErrorTrap, ARefusedLockEndsTheRunAsAFailedStartWithItsLineLast) {
  TrapHarness h;
  h.trap.setConsoleFacts(true, true);
  bool handled = false;
  std::vector<std::string> order;
  // Records how many messages had been written when the restore ran: "restored:0" proves that both
  // lines came after it.
  h.trap.addRestoreAction(
      [&] { order.push_back("restored:" + std::to_string(h.dos.hostMessages.size())); });
  h.frame.add("install", [&] { h.trap.installTrap(h.frame.indexOf("handler")); });
  h.frame.add("note", [&] { h.trap.addEndNote("a note"); });
  // The error carries its own text, which becomes the last line as it stands.
  h.frame.add("lock", [] { throw rt::RunError(rt::error::lockRefused, "the reason"); });
  h.frame.add("never", [&] { order.push_back("never"); });
  h.frame.add("handler", [&] { handled = true; });
  EXPECT_EQ(h.run(), ExitCode::cannotStart);
  EXPECT_FALSE(handled);
  EXPECT_EQ(order, (std::vector<std::string>{"restored:0"}));
  EXPECT_EQ(h.dos.hostMessages, (std::vector<std::string>{"a note", "the reason"}));
  EXPECT_EQ(h.dos.directOutput, "");
  EXPECT_EQ(h.dos.keysRead, 0);
}

TEST(ErrorTrap, BreakWithoutTheWaitLeavesTheCursorAfterTheMessage) {
  TrapHarness h;
  h.frame.add("break", [&] { h.trap.breakRun(); });
  EXPECT_EQ(h.run(), ExitCode::breakKey);
  EXPECT_EQ(h.dos.directOutput, "*Break*");
  // What follows the run (the shell's prompt) must not cover the message.
  EXPECT_EQ(h.console.cursor().column, 8);
  EXPECT_EQ(h.console.streamColumn(), 8);
}

// The report and the question are written straight to the screen, which wraps them on a
// narrow one; the console must stand below all their rows, so that the question (and the
// shell's prompt after the run) comes after one empty row and never covers the report.
TEST(ErrorTrap, OnANarrowScreenTheCursorFollowsTheWrappedReport) {
  // Rounds up: the 31 characters of the question take 2 rows at width 30 and 1 row at width 41.
  const auto rowsOf = [](std::size_t length, int width) {
    return static_cast<int>((length + width - 1) / width);
  };
  for (const int width : {20, 30, 41, 72, 80}) {
    SCOPED_TRACE(width);
    // Built by hand because the harness fixes the width at 80 and its console counts as
    // redirected.
    testing_support::FakeDos dos;
    host::MemoryVideo video{width, 25};
    rt::Console console(video, dos, /*redirected=*/false);
    rt::StepTable table;
    rt::ErrorTrap trap(dos, console, table);
    run::RunFrame frame(table, trap);
    trap.setConsoleFacts(true, true);
    std::size_t reportLength = 0;
    // Puts the cursor at the top first, since the expected row is counted from row 1.
    frame.add("clear", [&] { console.clearScreen(); });
    frame.add("fail", [] { rt::raiseError(6); });
    try {
      frame.run();
    } catch (const rt::RunEnded&) {
    }
    // The search skips the line end that opens the report; taking its 2 characters off again
    // leaves the length of the report's line.
    reportLength = dos.directOutput.find("\r\n", 2) - 2;
    const std::size_t question = std::string_view("Hit any key to return to system").size();
    // Row 1: the report's line end; its rows; the empty row; the question's rows; a line end.
    const int expected = 2 + rowsOf(reportLength, width) + 1 + rowsOf(question, width);
    EXPECT_EQ(console.cursor().row, expected);
    EXPECT_EQ(console.cursor().column, 1);
  }
}

TEST(ErrorTrap, FailingCloseAtTheEndIsReportedAndClosingGoesOn) {
  TrapHarness h;
  int closes = 0;
  std::string order;
  // Fails on its first call only. The failure turns the end into a fatal one, which runs the
  // closing again, hence two calls.
  h.trap.addClosingAction([&] {
    if (++closes == 1) {
      rt::raiseError(61);
    }
  });
  h.trap.addRestoreAction([&] { order += "cursor;"; });
  h.trap.addRestoreAction([&] { order += "keyboard;"; });
  h.frame.add("end", [&] { h.trap.endRun(); });
  EXPECT_EQ(h.run(), ExitCode::fatal);
  EXPECT_EQ(closes, 2);
  // Restores run in the order they were added, and once, even though closing ran twice.
  EXPECT_EQ(order, "cursor;keyboard;");
  // The failure belongs to the closing and not to a step, so its place is FFF0 and not an offset
  // from the step table.
  EXPECT_EQ(h.dos.directOutput, report("Disk full", "1A4F:FFF0"));
}

// The normal way out returns its code from run(): no exception, the same end as endRun's
// (closing actions, then restores, once), and no step after the end step.
TEST(ErrorTrap, AnEndStepReturnsTheCodeAfterTheSameEnd) {
  struct Case {
    const char* name;
    bool inHandler;
    ExitCode normalCode;
    bool closeFails;
    ExitCode expected;
  };
  const Case cases[] = {
      {"normal", false, ExitCode::normal, false, ExitCode::normal},
      {"backup not made", false, ExitCode::backupNotMade, false, ExitCode::backupNotMade},
      {"by the handler", true, ExitCode::normal, false, ExitCode::recovery},
      {"failing close", false, ExitCode::normal, true, ExitCode::fatal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrapHarness h;
    int closes = 0;
    h.trap.addClosingAction([&] {
      if (++closes == 1 && c.closeFails) {
        rt::raiseError(61);
      }
    });
    h.trap.addRestoreAction([&] { h.trace += "restore;"; });
    h.trap.setNormalExitCode(c.normalCode);
    // Installed in each row, so the failing close also shows that an error raised while closing
    // does not enter the handler.
    h.frame.add("install", [&] { h.trap.installTrap(h.frame.indexOf("handler")); });
    h.frame.add("fail or not", [&] {
      if (c.inHandler) {
        rt::raiseError(53);
      }
    });
    h.frame.addEnd("end");
    h.frame.add("handler", [&] { h.trace += "handler;"; });
    h.frame.addEnd("handler end");
    h.frame.add("after", [&] { h.trace += "after;"; });

    // Calls the frame directly, not through the harness, which would hide an end by exception.
    EXPECT_EQ(h.frame.run(), c.expected);
    EXPECT_EQ(h.trace, c.inHandler ? "handler;restore;" : "restore;");
    EXPECT_EQ(closes, c.closeFails ? 2 : 1);
    EXPECT_EQ(h.trap.state(), rt::TrapState::ended);
  }
}

}  // namespace
