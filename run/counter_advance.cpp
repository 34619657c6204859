#include "run/counter_advance.h"

#include "host/terminal/video_memory.h"
#include "rt/console.h"
#include "rt/error_trap.h"
#include "rt/run_error.h"
#include "rt/step_table.h"
#include "run/packet_run.h"
#include "run/run_frame.h"
#include "run/run_state.h"

namespace run {

CounterAdvance advanceCounterText(host::Dos& dos, std::string_view oldText) {
  // The frame's screen is one in memory, and the trap's handler takes every failure, so
  // nothing reaches the real screen: the fatal report is the run's, not the check's.
  host::MemoryVideo video;
  rt::Console console(video, dos, /*redirected=*/false);
  rt::StepTable table;
  rt::ErrorTrap trap(dos, console, table);
  RunFrame frame(table, trap);
  RunState state;
  state.extText = oldText;
  std::uint16_t failed = 0;
  frame.add("advance: install trap", [&] { trap.installTrap(frame.indexOf("advance: failed")); });
  addCounterAdvanceSteps(frame, state);
  frame.add("advance: end", [&] { trap.endRun(); });
  frame.add("advance: failed", [&] {
    failed = trap.errorNumber();
    trap.endRun();
  });
  try {
    frame.run();
  } catch (const rt::RunEnded&) {
  }
  if (failed != 0) {
    return {{}, failed};
  }
  return {state.extText, 0};
}

void refuseTextThatIsNoExtension(std::string_view counterText) {
  if (counterText.find_first_of("\r\n|<>") != std::string_view::npos) {
    rt::raiseError(rt::error::badFileName);
  }
}

}  // namespace run
