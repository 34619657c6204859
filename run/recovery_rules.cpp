#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// Where the step that the rules last ran again had failed: the same failure there once more
// means the created file did not help, and the rules would create it for ever.
using RetriedAt = std::shared_ptr<std::optional<rt::Place>>;

// The rules compare a copy of the file name taken when they start.
using NameCopy = std::shared_ptr<std::string>;

// Only a missing file has a row of its own, and only while creating it has not failed the
// same way before.
void addFailureTests(RunFrame& frame, RunState& state, rt::ErrorTrap& trap,
                     const RetriedAt& retriedAt, const NameCopy& copy) {
  const auto unrecoverable = frame.label("recovery: unrecoverable clear");
  frame.addBranch(kRecoveryEntry, [&trap, unrecoverable]() -> Jump {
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
}

// Which row of the rules answers a missing file: chosen by the name of the file the run was at.
void addRowChoice(RunFrame& frame, RunState& state, const NameCopy& copy) {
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
}

void addUnrecoverableRow(RunFrame& frame, rt::Console& console, rt::ErrorTrap& trap) {
  frame.add("recovery: unrecoverable clear", [&] { console.clearScreen(); });
  frame.add("recovery: unrecoverable print", [&] { console.printText("Unrecoverable error--"); });
  frame.add("recovery: unrecoverable number",
            [&] { console.printNumberLine(errorNumberOf(trap)); });
  frame.add("recovery: unrecoverable hand back", [&] { trap.handBack(); });
}

// The files the run cannot make good: the message, and the end.
void addCorrectionRows(RunFrame& frame, RunState& state, rt::Console& console) {
  frame.add("recovery: config place", [&] { console.placeCursor(12, 1); });
  frame.add("recovery: config print",
            [&] { console.printLine("Config file missing or in error. Please correct."); });
  frame.addEnd("recovery: config end");

  frame.add("recovery: packet place", [&] { console.placeCursor(12, 1); });
  frame.add("recovery: packet print", [&] {
    console.printLine("Your U" + state.packetId + " file missing or in error. Please correct.");
  });
  frame.addEnd("recovery: packet end");
}

// A missing file the rules make anew, holding `contents`, before the failed step runs again.
// `nameOf` gives its name when the row runs.
template <typename NameOf>
void addCreationRow(RunFrame& frame, RunServices& services, const RetriedAt& retriedAt,
                    const std::string& row, std::int16_t screenRow, NameOf nameOf,
                    std::string_view contents) {
  auto& console = services.console;
  auto& channels = services.channels;
  auto& trap = services.trap;
  frame.add("recovery: " + row + " place",
            [&console, screenRow] { console.placeCursor(screenRow, 1); });
  frame.add("recovery: " + row + " print",
            [&] { console.printLine("Creating missing file....."); });
  frame.add("recovery: " + row + " open", [&channels, nameOf] {
    channels.openChannel(nameOf(), kRunChannel, rt::defaultRecordLength, rt::channel_mode::write);
  });
  frame.add("recovery: " + row + " write",
            [&channels, contents] { channels.writeLine(kRunChannel, contents); });
  frame.add("recovery: " + row + " close", [&] { channels.closeChannels({kRunChannel}); });
  frame.add("recovery: " + row + " retry", [&trap, retriedAt] {
    *retriedAt = trap.failPlace();
    trap.retryFailedStep();
  });
}

void addCreationRows(RunFrame& frame, RunState& state, RunServices& services,
                     const RetriedAt& retriedAt) {
  addCreationRow(
      frame, services, retriedAt, "backup", 13, [] { return std::string("ftpext.old"); }, "555");
  // Only a counter file that is not there is created: one that could not be opened for
  // another reason (no free handle) would be reset to 000. Its failure, raised in the rules,
  // goes straight to the fatal report.
  frame.add("recovery: counter absent",
            [&] { services.presence.requireMissing(counterPath(state)); });
  addCreationRow(
      frame, services, retriedAt, "counter", 14, [&state] { return counterPath(state); }, "000");
}

// The script's own failures: reported where the cursor stands, without clearing.
void addScriptRow(RunFrame& frame, rt::Console& console, rt::ErrorTrap& trap) {
  frame.add("recovery: script print", [&] { console.printText("Unrecoverable error--"); });
  frame.add("recovery: script number", [&] { console.printNumberLine(errorNumberOf(trap)); });
  frame.add("recovery: script hand back", [&] { trap.handBack(); });
}

}  // namespace

void addRecoveryRules(RunFrame& frame, RunState& state, RunServices& services) {
  auto retriedAt = std::make_shared<std::optional<rt::Place>>();
  const auto copy = std::make_shared<std::string>();
  addFailureTests(frame, state, services.trap, retriedAt, copy);
  addRowChoice(frame, state, copy);
  addUnrecoverableRow(frame, services.console, services.trap);
  addCorrectionRows(frame, state, services.console);
  addCreationRows(frame, state, services, retriedAt);
  addScriptRow(frame, services.console, services.trap);
  frame.addEnd("recovery: silent end");
}

}  // namespace run
