#include <string_view>

#include "rt/command_interpreter.h"
#include "rt/error_trap.h"
#include "rt/file_presence.h"
#include "rt/packet_hold.h"
#include "rt/run_error.h"
#include "rt/text_channel.h"
#include "run/packet_run.h"
#include "run/run_files.h"

namespace run {
namespace {

// The batch reader ends a line at CR or LF and reads "|", "<" and ">" as a pipe or a
// redirection: a counter text holding one would make the rename line a second command or
// write a file. Such a text is no name extension at all.
void refuseTextThatIsNoExtension(std::string_view counterText) {
  if (counterText.find_first_of("\r\n|<>") != std::string_view::npos) {
    rt::raiseError(rt::error::badFileName);
  }
}

}  // namespace

void addPacketRenameSteps(RunFrame& frame, RunState& state, RunServices& services) {
  auto& channels = services.channels;

  // The interpreter does the rename: the script names the packet with an empty extension
  // ("uABC.") and gives it the counter text as read, before the counter advances.
  frame.add(std::string(kRenameEntry), [&] { state.currentFile = "r.bat"; });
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
  frame.add(std::string(kRenameCall), [&] {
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
