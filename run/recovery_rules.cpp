#include <memory>
#include <optional>

#include "rt/console.h"
#include "rt/error_trap.h"
#include "rt/file_presence.h"
#include "rt/text_channel.h"
#include "run/packet_run.h"
#include "run/run_files.h"

namespace run {
namespace {

using Jump = RunFrame::Jump;

std::int16_t errorNumberOf(const rt::ErrorTrap& trap) {
  return static_cast<std::int16_t>(trap.errorNumber());
}

}  // namespace

void addRecoveryRules(RunFrame& frame, RunState& state, RunServices& services) {
  auto& console = services.console;
  auto& channels = services.channels;
  auto& trap = services.trap;
  // The rules compare a copy of the file name taken when they start.
  auto copy = std::make_shared<std::string>();
  // Where the step that the rules last ran again had failed: the same failure there once more
  // means the created file did not help, and the rules would create it for ever.
  auto retriedAt = std::make_shared<std::optional<rt::Place>>();

  const auto unrecoverable = frame.label("recovery: unrecoverable clear");
  frame.addBranch(std::string(kRecoveryEntry), [&trap, unrecoverable]() -> Jump {
    if (trap.errorNumber() != rt::error::fileNotFound) {
      return unrecoverable;
    }
    return {};
  });
  frame.add("recovery: copy name", [&state, copy] { *copy = state.currentFile; });
  frame.addBranch("recovery: same failure again", [&trap, retriedAt, unrecoverable]() -> Jump {
    if (*retriedAt && (*retriedAt)->offset == trap.failPlace().offset) {
      return unrecoverable;
    }
    return {};
  });
  const auto config = frame.label("recovery: config place");
  const auto packet = frame.label("recovery: packet place");
  const auto backup = frame.label("recovery: backup place");
  const auto counter = frame.label("recovery: counter absent");
  const auto script = frame.label("recovery: script print");
  const auto silent = frame.label("recovery: silent end");
  frame.addBranch("recovery: choose row", [=, &state]() -> Jump {
    if (*copy == "brixsel.cfg") {
      return config;
    }
    if (*copy == "u" + state.packetId) {
      return packet;
    }
    if (*copy == "ftpext.old") {
      return backup;
    }
    if (*copy == counterPath(state)) {
      return counter;
    }
    if (*copy == "r.bat") {
      return script;
    }
    return silent;
  });

  frame.add("recovery: unrecoverable clear", [&] { console.clearScreen(); });
  frame.add("recovery: unrecoverable print", [&] { console.printText("Unrecoverable error--"); });
  frame.add("recovery: unrecoverable number",
            [&] { console.printNumberLine(errorNumberOf(trap)); });
  frame.add("recovery: unrecoverable hand back", [&] { trap.handBack(); });

  frame.add("recovery: config place", [&] { console.placeCursor(12, 1); });
  frame.add("recovery: config print",
            [&] { console.printLine("Config file missing or in error. Please correct."); });
  frame.add("recovery: config end", [&] { trap.endRun(); });

  frame.add("recovery: packet place", [&] { console.placeCursor(12, 1); });
  frame.add("recovery: packet print", [&] {
    console.printLine("Your U" + state.packetId + " file missing or in error. Please correct.");
  });
  frame.add("recovery: packet end", [&] { trap.endRun(); });

  frame.add("recovery: backup place", [&] { console.placeCursor(13, 1); });
  frame.add("recovery: backup print", [&] { console.printLine("Creating missing file....."); });
  frame.add("recovery: backup open", [&] {
    channels.openChannel("ftpext.old", kRunChannel, rt::defaultRecordLength,
                         rt::channel_mode::write);
  });
  frame.add("recovery: backup write", [&] { channels.writeLine(kRunChannel, "555"); });
  frame.add("recovery: backup close", [&] { channels.closeChannels({kRunChannel}); });
  frame.add("recovery: backup retry", [&trap, retriedAt] {
    *retriedAt = trap.failPlace();
    trap.retryFailedStep();
  });

  // Only a counter file that is not there is created: one that could not be opened for
  // another reason (no free handle) would be reset to 000. Its failure, raised in the rules,
  // goes straight to the fatal report.
  frame.add("recovery: counter absent",
            [&] { services.presence.requireMissing(counterPath(state)); });
  frame.add("recovery: counter place", [&] { console.placeCursor(14, 1); });
  frame.add("recovery: counter print", [&] { console.printLine("Creating missing file....."); });
  frame.add("recovery: counter open", [&] {
    channels.openChannel(counterPath(state), kRunChannel, rt::defaultRecordLength,
                         rt::channel_mode::write);
  });
  frame.add("recovery: counter write", [&] { channels.writeLine(kRunChannel, "000"); });
  frame.add("recovery: counter close", [&] { channels.closeChannels({kRunChannel}); });
  frame.add("recovery: counter retry", [&trap, retriedAt] {
    *retriedAt = trap.failPlace();
    trap.retryFailedStep();
  });

  // The script's own failures: reported where the cursor stands, without clearing.
  frame.add("recovery: script print", [&] { console.printText("Unrecoverable error--"); });
  frame.add("recovery: script number", [&] { console.printNumberLine(errorNumberOf(trap)); });
  frame.add("recovery: script hand back", [&] { trap.handBack(); });

  frame.add("recovery: silent end", [&] { trap.endRun(); });
}

}  // namespace run
