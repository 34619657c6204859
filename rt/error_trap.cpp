/*
 * Turns a raised error into either a jump to the trap handler or the end of the run. deliver makes
 * that choice from the error number and state_, and the handler then leaves through a retry, a
 * hand-back or an end. The ends meet in closeRun, which closes, may wait for a key, restores,
 * writes the notes and settles the exit code. currentError_ is shared along the way: a number
 * still in it at that point is what can cause the wait for a key.
 */
#include "rt/error_trap.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "rt/message_table.h"

namespace rt {
namespace {

// The short moment before the key is taken, so that a key still bouncing from the failing
// action does not answer the question.
constexpr auto kShortWait = std::chrono::milliseconds(100);

// Where the end of the run itself stands in the code, for a failure while it closes channels.
constexpr std::uint16_t kEndOfRunOffset = 0xFFF0;

// More than any number of channels that can be open at once: each failing close removes one.
constexpr int kMaxClosingRounds = 512;

// Four digits and the terminating zero fill the buffer exactly: 255 gives "00FF".
std::string hex4(std::uint16_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
  return digits;
}

// True for 0x9800 to 0x98FF; closeRun ends without asking for a key after such a number.
bool isDosVersionClass(std::uint16_t number) { return (number >> 8) == 0x98; }

constexpr std::string_view kBusyMessage =
    "Another run is working in this directory; gave up waiting, nothing was done";
constexpr std::string_view kIncompleteMessage =
    "The packet is not complete yet; gave up waiting, nothing was done";

}  // namespace

ErrorTrap::ErrorTrap(host::Dos& dos, Console& console, const StepTable& steps)
    : dos_(dos), console_(console), steps_(steps) {}

void ErrorTrap::setConsoleFacts(bool stdinIsConsole, bool stdoutIsConsole) {
  stdinIsConsole_ = stdinIsConsole;
  stdoutIsConsole_ = stdoutIsConsole;
}

// A second call replaces the handler's step but does not re-arm a trap whose handler is running;
// only retryFailedStep does that.
void ErrorTrap::installTrap(std::size_t handlerFirstStep) {
  handlerStep_ = handlerFirstStep;
  if (state_ == TrapState::unarmed) {
    state_ = TrapState::armed;
  }
}

// The three numbers tested first end the run whatever the trap's state, so the handler never sees
// them. The place is kept only on entry to the handler, so a failure inside it leaves failPlace_
// at the first one.
std::size_t ErrorTrap::deliver(const RunError& failure, Place where) {
  if (failure.number() == error::directoryBusy) {
    busyRun();
  }
  if (failure.number() == error::lockRefused) {
    lockRefusedRun(failure.detail());
  }
  if (failure.number() == error::packetIncomplete) {
    incompleteRun();
  }
  currentError_ = failure.number();
  if (state_ == TrapState::armed && failure.errorClass() == 0) {
    failPlace_ = where;
    state_ = TrapState::inHandler;
    return handlerStep_;
  }
  fatalReport(failure.number(), where);
}

void ErrorTrap::retryFailedStep() {
  if (state_ != TrapState::inHandler) {
    raiseError(error::resumeWithoutError);
  }
  currentError_ = 0;
  state_ = TrapState::armed;
  throw RetryStep{steps_.stepOf(failPlace_.offset)};
}

// Reports the error that entered the handler at its own place, not at the place of this call.
void ErrorTrap::handBack() { fatalReport(currentError_, failPlace_); }

void ErrorTrap::endRun() { throw RunEnded{finishRun()}; }

ExitCode ErrorTrap::finishRun() {
  // Read before closeRun, which overwrites state_ with ended.
  const bool byHandler = state_ == TrapState::inHandler;
  currentError_ = 0;
  return closeRun(byHandler ? ExitCode::recovery : normalCode_);
}

void ErrorTrap::breakRun() {
  dos_.flushKeyboard();
  currentError_ = error::breakKey;
  writeDirectText(MessageTable::lookup(text::breakMessage));
  endOfRun(ExitCode::breakKey);
}

void ErrorTrap::busyRun() { giveUp(kBusyMessage, ExitCode::directoryBusy); }

void ErrorTrap::incompleteRun() { giveUp(kIncompleteMessage, ExitCode::packetIncomplete); }

void ErrorTrap::giveUp(std::string_view message, ExitCode code) {
  currentError_ = 0;  // nothing failed that the user must acknowledge
  writeLineEnd();
  writeDirect(message);
  writeLineEnd();
  endOfRun(code);
}

void ErrorTrap::lockRefusedRun(const std::string& line) {
  currentError_ = 0;  // nothing of the run failed: the start did, as a wrong setting does
  addEndNote(line);
  endOfRun(ExitCode::cannotStart);
}

void ErrorTrap::addEndNote(std::string line) { endNotes_.push_back(std::move(line)); }

void ErrorTrap::fatalReport(std::uint16_t number, Place where) {
  currentError_ = number;
  writeReport(number, where);
  endOfRun(ExitCode::fatal);
}

void ErrorTrap::writeReport(std::uint16_t number, Place where) {
  // Remembered apart from the code passed along, so that a failed close turns even a normal end
  // into exit code 2.
  fatalCode_ = ExitCode::fatal;
  std::string report(MessageTable::messageOf(number));
  if (number < error::requiresDos210) {
    const std::size_t step = steps_.size() == 0 ? 0 : steps_.stepOf(where.offset);
    const std::uint16_t line = steps_.size() == 0 ? 0 : steps_.lineOf(step);
    report += MessageTable::lookup(text::in);
    report += MessageTable::lookup(text::line);
    report += std::to_string(line);
    report += MessageTable::lookup(text::of);
    report += MessageTable::lookup(text::module);
    report += "BRIXSEL ";
    report += MessageTable::lookup(text::atAddress);
    report += hex4(where.block) + ":" + hex4(where.offset);
  }
  writeLineEnd();
  writeDirectText(report);
  writeLineEnd();
}

void ErrorTrap::writeDirect(std::string_view bytes) { dos_.directConsoleOutput(bytes); }

void ErrorTrap::writeDirectText(std::string_view text) {
  writeDirect(text);
  console_.followDirectText(text.size());
}

void ErrorTrap::writeLineEnd() {
  writeDirect("\r\n");
  console_.followDirectLineEnd();
}

void ErrorTrap::addClosingAction(std::function<void()> action) {
  closing_.push_back(std::move(action));
}

void ErrorTrap::addRestoreAction(std::function<void()> action) {
  restoring_.push_back(std::move(action));
}

// Sets currentError_ again after finishRun has cleared it, so a failure while closing can still
// lead to the wait for a key.
void ErrorTrap::reportDuringEnd(const RunError& failure) {
  currentError_ = failure.number();
  writeReport(failure.number(), Place{StepTable::codeBlock, kEndOfRunOffset});
}

void ErrorTrap::runClosingActions() {
  for (auto& close : closing_) {
    // A failing close is reported and closing goes on with what is still open.
    for (int round = 0; round < kMaxClosingRounds; ++round) {
      // The same action is called again after a failure, up to 512 times, and the first call that
      // returns normally moves on to the next action.
      try {
        close();
        break;
      } catch (const RunError& failure) {
        reportDuringEnd(failure);
      }
    }
  }
}

void ErrorTrap::waitForKey() {
  writeLineEnd();
  writeDirectText(MessageTable::lookup(text::hitAnyKey));
  std::this_thread::sleep_for(kShortWait);
  dos_.flushAndReadKey();
  writeLineEnd();
}

void ErrorTrap::endOfRun(ExitCode code) { throw RunEnded{closeRun(code)}; }

ExitCode ErrorTrap::closeRun(ExitCode code) {
  if (state_ == TrapState::ended) {
    // Only reached through the closing actions, whose failures are reported above.
    throw RunEnded{code};
  }
  // Set before the actions run: an end requested from inside one then throws at the check above
  // instead of starting the closing again.
  state_ = TrapState::ended;
  runClosingActions();
  // A break keeps its code 3 even when a close failed; any other code gives way to 2.
  if (fatalCode_ == ExitCode::fatal && code != ExitCode::breakKey) {
    code = ExitCode::fatal;
  }
  // Both ends must be a console: with either one redirected, the question could go unseen or
  // unanswered.
  if (currentError_ != 0 && stdinIsConsole_ && stdoutIsConsole_ &&
      !isDosVersionClass(currentError_)) {
    waitForKey();
  }
  for (auto& restore : restoring_) {
    restore();
  }
  for (const auto& note : endNotes_) {
    dos_.writeHostMessage(note);
  }
  return code;
}

}  // namespace rt
