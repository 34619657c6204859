#include <algorithm>

#include "rt/command_interpreter.h"
#include "rt/console.h"
#include "rt/file_presence.h"
#include "rt/int16.h"
#include "rt/packet_hold.h"
#include "rt/run_error.h"
#include "rt/run_lock.h"
#include "rt/text_channel.h"
#include "run/packet_run.h"
#include "run/run_files.h"

namespace run {
namespace {

constexpr std::int16_t kPausePasses = 32000;

void refuseStoppedCommand(const rt::CommandInterpreter& commands) {
  if (commands.lastCommandStopped()) {
    rt::raiseError(rt::error::illegalFunctionCall);
  }
}

void addConfigurationReadSteps(RunFrame& frame, RunState& state, rt::TextChannel& channels) {
  frame.add("config: name file", [&] { state.currentFile = "brixsel.cfg"; });
  frame.add("config: open", [&] {
    channels.openChannel(state.currentFile, kRunChannel, rt::defaultRecordLength,
                         rt::channel_mode::read);
  });
  frame.add("config: read drive", [&] { channels.readLine(kRunChannel, state.driveSpec); });
  frame.add("config: read directory", [&] { channels.readLine(kRunChannel, state.workDir); });
  frame.add("config: read packet", [&] { channels.readLine(kRunChannel, state.packetId); });
  frame.add("config: close", [&] { channels.closeChannels({kRunChannel}); });
}

// An interpreter of its own stopped before it selected the drive or directory would have the
// run look for the packet in the start directory and call it missing: with nothing changed
// yet, the run stops as for an interpreter that could not be started.
void addPlaceSelectSteps(RunFrame& frame, RunState& state, rt::CommandInterpreter& commands) {
  frame.add("config: select drive", [&] {
    commands.runCommand(state.driveSpec);
    refuseStoppedCommand(commands);
  });
  frame.add("config: select directory", [&] {
    commands.runCommand("cd " + state.workDir);
    refuseStoppedCommand(commands);
  });
}

void addPacketCheckSteps(RunFrame& frame, RunState& state, RunServices& services) {
  auto& channels = services.channels;
  frame.add("packet: name file", [&] { state.currentFile = "u" + state.packetId; });
  frame.add("packet: open", [&] {
    // From here to the counter's close the working directory is this run's alone: a packet
    // another run has just numbered is then found gone, and no counter is read twice.
    services.lock.lockDirectoryOf(counterPath(state));
    // A packet still being uploaded is waited for, and then held against writers up to its
    // rename, so that no partial packet is ever numbered.
    services.hold.holdOnceWritten(state.currentFile);
    channels.openChannel(state.currentFile, kRunChannel, rt::defaultRecordLength,
                         rt::channel_mode::read);
  });
  frame.add("packet: close", [&] { channels.closeChannels({kRunChannel}); });
}

void addCounterReadSteps(RunFrame& frame, RunState& state, RunServices& services) {
  auto& channels = services.channels;
  frame.add("counter read: name file", [&] { state.currentFile = counterPath(state); });
  frame.add("counter read: open", [&] {
    channels.openChannel(state.currentFile, kRunChannel, rt::defaultRecordLength,
                         rt::channel_mode::read);
  });
  frame.add("counter read: read", [&] { channels.readLine(kRunChannel, state.extText); });
  frame.add("counter read: close all", [&] { channels.closeChannels({}); });
  // A counter that will be refused when it is written (read-only, a link out of the drives)
  // is refused now, before the rename spends its number on a packet.
  frame.add("counter read: check writable",
            [&] { services.presence.requireWritable(state.currentFile); });
}

void addAnnouncementSteps(RunFrame& frame, RunState& state, rt::Console& console) {
  frame.add("announce: place", [&] { console.placeCursor(8, 1); });
  frame.add("announce: print", [&] {
    console.printLine("Your packet, U" + state.packetId + ", is about to be renamed to U" +
                      state.packetId + "." + state.extText);
  });
}

// The pause is as long as its 32000 passes take, and each pass begins with the step check
// (break and pause keys), the first with that of "pause: pass" itself. The passes run inside
// that step, so that a pass costs a check and a count, not a step; the steps around it stay
// as they were, and so do the places of every later step.
void addPauseSteps(RunFrame& frame, RunState& state) {
  const RunFrame::Label test = frame.label("pause: test");
  const RunFrame::Label pauseOver = frame.label(kRenameEntry);
  frame.add("pause: start", [&] { state.pauseCounter = 1; });
  frame.addBranch("pause: test", [&state, pauseOver]() -> RunFrame::Jump {
    if (state.pauseCounter > kPausePasses) {
      return pauseOver;
    }
    return {};
  });
  // The first pass is the step's own; each further one follows its step check and only counts
  // down a register, the count stored into the state once the passes are over. Read back from
  // memory, each pass would wait for its own store, which took longer than the check. Nothing
  // a step check does changes the count, and nothing sees it before the passes end: a break
  // ends the run, a termination the process, and the pause key only waits.
  frame.add("pause: pass", [&state, &frame] {
    const std::int16_t first = rt::checkedAdd(state.pauseCounter, 1);
    const int further = std::max(0, kPausePasses + 1 - first);
    int left = further;
    frame.repeatChecked([&left] { return left-- > 0; });
    state.pauseCounter = static_cast<std::int16_t>(first + further);
  });
  frame.addBranch("pause: count", [test]() -> RunFrame::Jump { return test; });
}

}  // namespace

void addConfigurationSteps(RunFrame& frame, RunState& state, RunServices& services) {
  addConfigurationReadSteps(frame, state, services.channels);
  addPlaceSelectSteps(frame, state, services.commands);
  addPacketCheckSteps(frame, state, services);
  addCounterReadSteps(frame, state, services);
  addAnnouncementSteps(frame, state, services.console);
  addPauseSteps(frame, state);
}

}  // namespace run
