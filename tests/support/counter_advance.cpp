/*
 * Runs the counter steps over one text, with a fake DOS and an in-memory screen of 80 by 25, and
 * returns the new text or an error number. The added last step calls endRun; a RunEnded whose code
 * is not normal selects the error result.
 */
#include "support/counter_advance.h"

#include "host/terminal/video_memory.h"
#include "rt/console.h"
#include "rt/error_trap.h"
#include "rt/step_table.h"
#include "run/packet_run.h"
#include "run/run_frame.h"
#include "run/run_state.h"
#include "support/fake_dos.h"

namespace testing_support {

CounterAdvance advanceCounter(std::string_view oldText) {
  FakeDos dos;
  host::MemoryVideo video{80, 25};
  rt::Console console(video, dos, /*redirected=*/true);
  rt::StepTable table;
  rt::ErrorTrap trap(dos, console, table);
  run::RunFrame frame(table, trap);
  run::RunState state;
  state.extText = oldText;
  run::addCounterAdvanceSteps(frame, state);
  frame.add("end", [&] { trap.endRun(); });
  try {
    frame.run();
  } catch (const rt::RunEnded& ended) {
    if (ended.code != rt::ExitCode::normal) {
      return {{}, trap.errorNumber()};
    }
  }
  return {state.extText, 0};
}

}  // namespace testing_support
