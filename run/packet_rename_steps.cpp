#include "rt/command_interpreter.h"
#include "rt/text_channel.h"
#include "run/packet_run.h"
#include "run/run_files.h"

namespace run {
void addPacketRenameSteps(RunFrame& frame, RunState& state, RunServices& services) {
  auto& channels = services.channels;

  // The interpreter does the rename: the script names the packet with an empty extension
  // ("uABC.") and gives it the counter text as read, before the counter advances.
  frame.add(std::string(kRenameEntry), [&] { state.currentFile = "r.bat"; });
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
  frame.add("rename: call script", [&] { services.commands.runCommand("call r.bat"); });
  frame.add("rename: delete script", [&] { channels.deleteFiles(state.currentFile); });
}

}  // namespace run
