#include "rt/command_interpreter.h"
#include "rt/error_trap.h"
#include "rt/file_presence.h"
#include "rt/packet_hold.h"
#include "rt/run_error.h"
#include "rt/text_channel.h"
#include "run/counter_advance.h"
#include "run/packet_run.h"
#include "run/run_files.h"

namespace run {

void addPacketRenameSteps(RunFrame& frame, RunState& state, RunServices& services) {
  auto& channels = services.channels;

  // The interpreter does the rename: the script names the packet with an empty extension
  // ("uABC.") and gives it the counter text as read, before the counter advances.
  frame.add(kRenameEntry, [&] { state.currentFile = "r.bat"; });
  frame.add("rename: check counter text", [&] { refuseTextThatIsNoExtension(state.extText); });
  frame.add("rename: open script", [&] {
    channels.openChannel(state.currentFile, kRunChannel, rt::defaultRecordLength,
                         rt::channel_mode::write);
  });
  frame.add("rename: write echo off", [&] { channels.writeLine(kRunChannel, "@ECHO OFF"); });
  frame.add("rename: write ren", [&] {
    channels.writeLine(kRunChannel,
                       "ren u" + state.packetId + ". u" + state.packetId + "." + state.extText);
  });
  frame.add("rename: close script", [&] { channels.closeChannels({kRunChannel}); });
  frame.add(kRenameCall, [&] {
    services.commands.runCommand("call r.bat");
    // The packet has its new name (or kept its old one): a writer held back meanwhile may go on.
    services.hold.release();
    // The interpreter reports nothing back: a packet that still has its old name (the new
    // name was taken, the rename refused) is told by the exit code, and the run goes on.
    if (!services.presence.provenMissing("u" + state.packetId)) {
      services.trap.setNormalExitCode(rt::ExitCode::packetKeptName);
    }
  });
  frame.add("rename: delete script", [&] { channels.deleteFiles(state.currentFile); });
}

}  // namespace run
