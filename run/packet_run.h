#pragma once
// The program's one run, step by step: clear the screen, install the trap, the banner, the
// configuration and announcement, the rename, the counter update; and the recovery rules
// that the trap runs.
#include "run/run_frame.h"
#include "run/run_services.h"
#include "run/run_state.h"

namespace run {

inline constexpr std::string_view kTitle = "Quorvane(tm) FTP Tarnwick Packet Extension Incrementer";
inline constexpr std::string_view kMakersNotice = "Copyright (c) 2026 Brixsel";

void addBannerSteps(RunFrame& frame, RunServices& services);
void addConfigurationSteps(RunFrame& frame, RunState& state, RunServices& services);
void addPacketRenameSteps(RunFrame& frame, RunState& state, RunServices& services);
void addCounterUpdateSteps(RunFrame& frame, RunState& state, RunServices& services);
// The counter update's advance of the counter text in `extText`, from the old text to the new
// one: it touches no file and no service, so it can be run on its own.
void addCounterAdvanceSteps(RunFrame& frame, RunState& state);
void addRecoveryRules(RunFrame& frame, RunState& state, RunServices& services);

// All of them, in the order of the code.
void buildPacketRun(RunFrame& frame, RunState& state, RunServices& services);

// The name of the handler's first step, for installTrap.
inline constexpr std::string_view kRecoveryEntry = "recovery: test error";
// The step after the pause, where the rename begins.
inline constexpr std::string_view kRenameEntry = "rename: name script";
// From the rename to the counter's close the run is one unit: a stop that can be caught waits
// for its end, so that a number is never used without the counter moving past it.
inline constexpr std::string_view kRenameCall = "rename: call script";
inline constexpr std::string_view kCounterClose = "counter: close";

}  // namespace run
