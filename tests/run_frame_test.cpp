// The run frame's branches: a label may name a step added after it, a jump goes on there,
// and a label that names no step stops the run before its first step.
#include "run/run_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "host/terminal/video_memory.h"
#include "rt/console.h"
#include "rt/error_trap.h"
#include "support/fake_dos.h"

namespace {

using Jump = run::RunFrame::Jump;

class RunFrameTest : public ::testing::Test {
 protected:
  RunFrameTest() : console(video, dos, /*redirected=*/true), trap(dos, console, table) {}

  void step(const std::string& name) {
    frame.add(name, [this, name] { trace += name + ";"; });
  }
  void lastStep() {
    frame.add("end", [this] { trap.endRun(); });
  }
  void run() {
    try {
      frame.run();
    } catch (const rt::RunEnded&) {
    }
  }

  testing_support::FakeDos dos;
  host::MemoryVideo video{80, 25};
  rt::Console console;
  rt::StepTable table;
  rt::ErrorTrap trap;
  run::RunFrame frame{table, trap};
  std::string trace;
};

TEST_F(RunFrameTest, ABranchGoesOnWithTheLabelledStepForwardAndBack) {
  const auto later = frame.label("later");
  const auto again = frame.label("again");
  int passes = 0;
  step("first");
  frame.addBranch("skip", [later]() -> Jump { return later; });
  step("skipped");
  step("later");
  step("again");
  frame.addBranch("loop",
                  [&passes, again]() -> Jump { return ++passes < 3 ? Jump(again) : Jump(); });
  lastStep();
  run();
  EXPECT_EQ(trace, "first;later;again;again;again;");
}

TEST_F(RunFrameTest, ALabelNamingNoStepStopsTheRunBeforeItsFirstStep) {
  const auto nowhere = frame.label("nowhere");
  step("first");
  frame.addBranch("jump", [nowhere]() -> Jump { return nowhere; });
  lastStep();
  EXPECT_THROW(frame.run(), std::logic_error);
  EXPECT_EQ(trace, "");
}

TEST_F(RunFrameTest, TwoStepsOfOneNameStopTheRunBeforeItsFirstStep) {
  step("first");
  step("twice");
  step("twice");
  lastStep();
  EXPECT_THROW(frame.run(), std::logic_error);
  EXPECT_EQ(trace, "");
}

// The frame keeps names of its own: names made for the call, gone before the run, still find
// their steps.
TEST_F(RunFrameTest, NamesGoneBeforeTheRunStillFindTheirSteps) {
  int passes = 0;
  for (const char* part : {"one", "two"}) {
    std::string name = std::string("a step named at run time: ") + part;
    frame.add(name, [this, name] { trace += name.substr(name.size() - 3) + ";"; });
    std::fill(name.begin(), name.end(), 'x');
  }
  const auto back = frame.label(std::string("a step named at run time: two"));
  frame.addBranch(std::string("back, twice"),
                  [&passes, back]() -> Jump { return ++passes < 3 ? Jump(back) : Jump(); });
  lastStep();
  EXPECT_EQ(frame.indexOf("a step named at run time: one"), 0U);
  run();
  EXPECT_EQ(trace, "one;two;two;two;");
}

}  // namespace
