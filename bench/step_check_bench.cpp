// The step check when no key has been typed, as every step of the run meets it: one check,
// and the pause of the run's configuration step, which makes 32000 passes with one check each;
// then the same pause as the run frame runs it, three steps a pass, each begun by the check.
#include <benchmark/benchmark.h>

#include "host/dos/posix/dos_posix.h"
#include "host/terminal/posix/keyboard_posix.h"
#include "host/terminal/posix/termination_signals.h"
#include "host/terminal/video_memory.h"
#include "rt/console.h"
#include "rt/error_trap.h"
#include "rt/int16.h"
#include "rt/key_watcher.h"
#include "rt/step_check.h"
#include "run/run_frame.h"

namespace {

class NoPrinter : public rt::EchoSink {
 public:
  void echo(std::string_view) override {}
};

// The program's own keyboard watch, with no terminal to take over: the flags it tests are the
// ones the key handlers set.
struct Checked {
  host::DosPosix dos{host::DriveTable{}};
  host::MemoryVideo video{80, 25};
  rt::Console console{video, dos, false};
  rt::StepTable table;
  rt::ErrorTrap trap{dos, console, table};
  host::TerminalKeyWatch keys{-1};
  rt::KeyWatcher watcher{keys};
  NoPrinter printer;
  rt::StepCheck check{watcher, host::signalTermination(), trap, console, printer};
};

void BM_OneStepCheck(benchmark::State& state) {
  Checked checked;
  checked.check.stepCheck();  // the first one takes the keyboard over
  for (auto _ : state) {
    checked.check.stepCheck();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OneStepCheck);

void BM_PauseOf32000Passes(benchmark::State& state) {
  Checked checked;
  checked.check.stepCheck();
  for (auto _ : state) {
    for (int pass = 0; pass < 32000; ++pass) {
      checked.check.stepCheck();
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * 32000);
}
BENCHMARK(BM_PauseOf32000Passes)->Unit(benchmark::kMicrosecond);

// The pause's steps as the run has them: a test that leaves the loop, the pass, a count that
// jumps back to the test.
void BM_PauseThroughTheRunFrame(benchmark::State& state) {
  Checked checked;
  std::int16_t counter = 0;
  run::RunFrame frame(checked.table, checked.trap);
  frame.setStepCheck(checked.check);
  const run::RunFrame::Label test = frame.label("test");
  const run::RunFrame::Label over = frame.label("over");
  frame.add("start", [&counter] { counter = 1; });
  frame.addBranch("test", [&counter, over]() -> run::RunFrame::Jump {
    if (counter > 32000) {
      return over;
    }
    return {};
  });
  frame.add("pass", [] {});
  frame.addBranch("count", [&counter, test]() -> run::RunFrame::Jump {
    counter = rt::checkedAdd(counter, 1);
    return test;
  });
  frame.add("over", [&checked] { checked.trap.endRun(); });
  for (auto _ : state) {
    try {
      frame.run();
    } catch (const rt::RunEnded&) {
    }
  }
  state.SetItemsProcessed(state.iterations() * 32000);
}
BENCHMARK(BM_PauseThroughTheRunFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
