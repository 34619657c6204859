#include "rt/command_interpreter.h"
#include "rt/error_trap.h"
#include "rt/file_presence.h"
#include "rt/int16.h"
#include "rt/number_text.h"
#include "rt/numeric_value.h"
#include "rt/run_lock.h"
#include "rt/text_channel.h"
#include "run/packet_run.h"
#include "run/run_files.h"

namespace run {
namespace {

constexpr std::int16_t kLargestCounter = 999;

}  // namespace

void addCounterAdvanceSteps(RunFrame& frame, RunState& state) {
  frame.add(
      "counter: value",
      [&] {
        const double value = rt::numericValue(state.extText);
        frame.nextOperation();
        state.extNumber = rt::roundToInteger(value);
      },
      2);
  frame.add("counter: advance", [&] { state.extNumber = rt::checkedAdd(state.extNumber, 1); });
  // 999 has become 1000 by now and wraps to 0, which the pad step turns into 000.
  frame.add("counter: wrap", [&] {
    if (state.extNumber > kLargestCounter) {
      state.extNumber = 0;
    }
  });
  frame.add("counter: text", [&] { state.extText = rt::decimalText(state.extNumber); });
  frame.add("counter: strip leading",
            [&] { state.extText = rt::stripLeadingBlanks(state.extText); });
  frame.add("counter: strip trailing",
            [&] { state.extText = rt::stripTrailingBlanks(state.extText); });
  // Measured after both strips, since a blank left in the text would count as a digit in the pad
  // step.
  frame.add("counter: measure",
            [&] { state.lengthSelector = static_cast<std::int16_t>(state.extText.size()); });
  // Brings short numbers to three digits: 7 has length 1 and becomes 007, 42 becomes 042, and 123
  // passes unchanged.
  frame.add("counter: pad", [&] {
    if (state.lengthSelector == 2) {
      state.extText = "0" + state.extText;
    } else if (state.lengthSelector == 1) {
      state.extText = "00" + state.extText;
    }
  });
}

void addCounterUpdateSteps(RunFrame& frame, RunState& state, RunServices& services) {
  auto& channels = services.channels;
  auto& commands = services.commands;

  frame.add("counter: select drive", [&] { commands.runCommand(state.driveSpec); });
  frame.add("counter: select directory", [&] { commands.runCommand("cd " + state.workDir); });
  frame.add("counter: name backup", [&] { state.currentFile = "ftpext.old"; });
  frame.add("counter: delete backup",
            [&] { commands.runCommand("if exist ftpext.old del ftpext.old"); });
  frame.add("counter: copy backup", [&] {
    commands.runCommand("copy ftp.ext ftpext.old");
    // The interpreter reports nothing back: a copy that failed or was stopped (an external
    // interpreter killed) leaves no backup of the counter about to be replaced, and a run
    // that goes on to its end says so by its exit code. A packet that kept its name says more.
    if (services.trap.normalExitCode() == rt::ExitCode::normal &&
        !services.presence.firstLineIs("ftpext.old", state.extText)) {
      services.trap.setNormalExitCode(rt::ExitCode::backupNotMade);
    }
  });

  // The new counter text is worked out before the counter file is opened for writing, so
  // that a counter that cannot advance leaves the file as it was instead of empty.
  addCounterAdvanceSteps(frame, state);

  frame.add("counter: open", [&] {
    channels.openChannel(counterPath(state), kRunChannel, rt::defaultRecordLength,
                         rt::channel_mode::write);
  });
  frame.add("counter: write", [&] { channels.writeLine(kRunChannel, state.extText); });
  frame.add(kCounterClose, [&] {
    channels.closeChannels({kRunChannel});
    services.lock.unlock();
  });
  frame.addEnd("counter: end");
}

}  // namespace run
