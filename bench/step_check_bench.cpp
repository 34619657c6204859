// The step check when no key has been typed, as every step of the run meets it: one check,
// and the pause of the run's configuration step, which makes 32000 passes with one check each.
#include <benchmark/benchmark.h>

#include "host/dos/posix/dos_posix.h"
#include "host/terminal/posix/keyboard_posix.h"
#include "host/terminal/posix/termination_signals.h"
#include "host/terminal/video_memory.h"
#include "rt/console.h"
#include "rt/error_trap.h"
#include "rt/key_watcher.h"
#include "rt/step_check.h"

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

}  // namespace
