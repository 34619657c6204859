#include "rt/command_interpreter.h"
#include "rt/text_channel.h"
#include "run/packet_run.h"

namespace run {
namespace {

constexpr std::int16_t kChannel = 1;
constexpr std::int16_t kDefaultRecordLength = -1;
constexpr std::uint16_t kModeWrite = 2;

}  // namespace

void addPacketRenameSteps(RunFrame& frame, RunState& state, RunServices& services) {
  auto& channels = services.channels;

  // The interpreter does the rename: the script names the packet with an empty extension
  // ("uABC.") and gives it the counter text as read, before the counter advances.
  frame.add(std::string(kRenameEntry), [&] { state.currentFile = "r.bat"; });
  frame.add("rename: open script", [&] {
    channels.openChannel(state.currentFile, kChannel, kDefaultRecordLength, kModeWrite);
  });
  frame.add("rename: write echo off", [&] { channels.writeLine(kChannel, "@ECHO OFF"); });
  frame.add("rename: write ren", [&] {
    channels.writeLine(kChannel,
                       "ren u" + state.packetId + ". u" + state.packetId + "." + state.extText);
  });
  frame.add("rename: close script", [&] { channels.closeChannels({kChannel}); });
  frame.add("rename: call script", [&] { services.commands.runCommand("call r.bat"); });
  frame.add("rename: delete script", [&] { channels.deleteFiles(state.currentFile); });
}

}  // namespace run
