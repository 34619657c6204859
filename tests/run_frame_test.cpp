// The run frame's branches: a label may name a step added after it, a jump goes on there,
// and a label that names no step stops the run before its first step.
#include "run/run_frame.h"

#include <gtest/gtest.h>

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

}  // namespace
