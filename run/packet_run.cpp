/*
 * Puts the whole run together as one list of steps, which run in the order they are added unless a
 * branch jumps.
 */
#include "run/packet_run.h"

#include "rt/console.h"
#include "rt/error_trap.h"

namespace run {

void addBannerSteps(RunFrame& frame, RunServices& services) {
  // The only step before the trap exists: its failure goes straight to the fatal report.
  frame.add("banner: clear screen", [&] { services.console.clearScreen(); });
  // The index is looked up when the step runs, because the recovery steps are added last.
  frame.add("banner: install trap",
            [&] { services.trap.installTrap(frame.indexOf(kRecoveryEntry)); });
  frame.add("banner: place title", [&] { services.console.placeCursor(1, 15); });
  frame.add("banner: print title", [&] { services.console.printLine(kTitle); });
  frame.add("banner: place notice", [&] { services.console.placeCursor(2, 25); });
  frame.add("banner: print notice", [&] { services.console.printLine(kMakersNotice); });
}

void buildPacketRun(RunFrame& frame, RunState& state, RunServices& services) {
  addBannerSteps(frame, services);
  addConfigurationSteps(frame, state, services);
  addPacketRenameSteps(frame, state, services);
  addCounterUpdateSteps(frame, state, services);
  // Added after the step that ends the run, so the normal path does not reach them.
  addRecoveryRules(frame, state, services);
}

}  // namespace run
