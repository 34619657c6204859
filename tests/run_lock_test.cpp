// The run's side of the working directory's lock (rt/run_lock.h) over a host that answers each
// try as a test says: it waits through another run's hold, gives up after the wait, stops the
// run on a refusal with a line naming the directory and the reason, and goes on without a lock
// only where no step can change anything or the sysop said so, which it then notes once.
#include "rt/run_lock.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "host/terminal/video_memory.h"
#include "rt/console.h"
#include "rt/error_trap.h"
#include "rt/step_table.h"
#include "support/fake_dos.h"

namespace {

using Outcome = host::RunLockTry::Outcome;

class ScriptedLockDos : public testing_support::FakeDos {
 public:
  std::deque<Outcome> answers;  // one per try; the last one stays
  std::vector<std::string> asked;
  std::chrono::milliseconds wait{60000};

  host::RunLockTry lockDirectoryOf(std::string_view path) override {
    asked.emplace_back(path);
    const Outcome outcome = answers.front();
    if (answers.size() > 1) {
      answers.pop_front();
    }
    return {outcome, "/srv/bbs/pkt", outcome == Outcome::refused ? "it said no" : ""};
  }
  std::chrono::milliseconds lockWait() override { return wait; }
};

class RunLockTest : public ::testing::Test {
 protected:
  // The notes the run left for standard error, as its end writes them.
  std::vector<std::string> notesAtTheEnd() {
    try {
      trap_.endRun();
    } catch (const rt::RunEnded&) {
    }
    return dos_.hostMessages;
  }

  // The number of the RunError the lock raised, and its line; 0 when it raised none.
  std::uint16_t raised(std::string* line = nullptr) {
    try {
      lock_.lockDirectoryOf("C:\\PKT\\ftp.ext");
    } catch (const rt::RunError& failure) {
      if (line != nullptr) {
        *line = failure.detail();
      }
      return failure.number();
    }
    return 0;
  }

  ScriptedLockDos dos_;
  host::MemoryVideo video_{80, 25};
  rt::Console console_{video_, dos_, /*redirected=*/true};
  rt::StepTable table_;
  rt::ErrorTrap trap_{dos_, console_, table_};
  rt::RunLock lock_{dos_, trap_};
};

TEST_F(RunLockTest, WaitsWhileAnotherRunHoldsIt) {
  dos_.answers = {Outcome::heldElsewhere, Outcome::heldElsewhere, Outcome::taken};
  int checks = 0;
  lock_.setBetweenTries([&] { ++checks; });
  EXPECT_EQ(raised(), 0);
  EXPECT_EQ(dos_.asked.size(), 3u);
  EXPECT_EQ(dos_.asked.front(), "C:\\PKT\\ftp.ext");
  EXPECT_EQ(checks, 2) << "the step check runs between tries";
  EXPECT_TRUE(notesAtTheEnd().empty());
}

TEST_F(RunLockTest, GivesUpOnceTheWaitIsOver) {
  dos_.answers = {Outcome::heldElsewhere};
  dos_.wait = std::chrono::milliseconds(0);
  EXPECT_EQ(raised(), rt::error::directoryBusy);
  EXPECT_EQ(dos_.asked.size(), 1u) << "a wait of 0 is one try";
}

TEST_F(RunLockTest, ARefusalStopsTheRunNamingTheDirectoryAndTheReason) {
  dos_.answers = {Outcome::refused};
  std::string line;
  EXPECT_EQ(raised(&line), rt::error::lockRefused);
  EXPECT_EQ(line.rfind("brixsel: /srv/bbs/pkt cannot be locked for the run: it said no; nothing "
                       "was done",
                       0),
            0u)
      << line;
}

TEST_F(RunLockTest, RefusedAfterWaitingStillStops) {
  dos_.answers = {Outcome::heldElsewhere, Outcome::refused};
  EXPECT_EQ(raised(), rt::error::lockRefused);
}

TEST_F(RunLockTest, GoesOnUnlockedOnlyWhereNothingCanChangeOrTheSysopSaidSo) {
  dos_.answers = {Outcome::unreachable};
  EXPECT_EQ(raised(), 0);
  dos_.answers = {Outcome::notWanted};
  EXPECT_EQ(raised(), 0);
  EXPECT_EQ(raised(), 0) << "a step run again";
  const auto notes = notesAtTheEnd();
  ASSERT_EQ(notes.size(), 1u) << "said once";
  EXPECT_EQ(
      notes.front().rfind("brixsel: BRIXSEL_LOCK=none: the run in /srv/bbs/pkt took no lock;", 0),
      0u)
      << notes.front();
}

}  // namespace
