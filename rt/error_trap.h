#pragma once
// The one road of failures: a raised RunError goes to the trap handler while one may take
// it, and otherwise to the fatal report. Also owns the end of the run.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/dos/dos.h"
#include "rt/console.h"
#include "rt/run_error.h"
#include "rt/step_table.h"

namespace rt {

// How the process ends; the table of exit codes is in docs/messages.md.
enum class ExitCode : int {
  normal = 0,
  recovery = 1,
  fatal = 2,
  breakKey = 3,
  cannotStart = 4,
  packetKeptName = 5,
  directoryBusy = 6,
  backupNotMade = 7,
  packetIncomplete = 8,
};

// Thrown once the end of the run is complete; main returns the code.
struct RunEnded {
  ExitCode code;
};

// Thrown by retryFailedStep; the run frame goes on at the start of that step.
struct RetryStep {
  std::size_t step;
};

// Where the trap stands; it moves only forward, except that a retry leaves the handler for
// the armed trap again.
enum class TrapState {
  unarmed,    // before installTrap: every failure goes to the fatal report
  armed,      // a class-0 failure enters the handler
  inHandler,  // the handler runs: a failure in it goes to the fatal report
  ended,      // the end of the run has begun: failures are reported where they happen
};

class ErrorTrap {
 public:
  ErrorTrap(host::Dos& dos, Console& console, const StepTable& steps);

  // Measured once at start-up.
  void setConsoleFacts(bool stdinIsConsole, bool stdoutIsConsole);
  [[nodiscard]] bool stdinIsConsole() const { return stdinIsConsole_; }
  [[nodiscard]] bool stdoutIsConsole() const { return stdoutIsConsole_; }

  void installTrap(std::size_t handlerFirstStep);
  [[nodiscard]] std::uint16_t errorNumber() const { return currentError_; }
  [[nodiscard]] TrapState state() const { return state_; }
  [[nodiscard]] Place failPlace() const { return failPlace_; }

  // The run frame delivers every raised error here with the place just after the failing
  // operation. Returns the handler's first step, or does not return (fatal report).
  std::size_t deliver(const RunError& failure, Place where);

  // Outside the handler it raises 20 ("RESUME without error") instead.
  [[noreturn]] void retryFailedStep();
  [[noreturn]] void handBack();
  [[noreturn]] void endRun();
  // The same end, returning the exit code instead of throwing it: the normal way out of a
  // run, which is no failure and so takes no exception's unwinding.
  [[nodiscard]] ExitCode finishRun();
  // The code that endRun outside the handler gives; normal until the run says otherwise.
  void setNormalExitCode(ExitCode code) { normalCode_ = code; }
  [[nodiscard]] ExitCode normalExitCode() const { return normalCode_; }
  // The break key: "*Break*" and the end of the run, whatever the trap's state.
  [[noreturn]] void breakRun();
  // Another run kept the working directory for the whole wait: a line saying so and the end of
  // the run, with nothing done and nothing to acknowledge.
  [[noreturn]] void busyRun();
  // The working directory's lock cannot be had at all: `line` on standard error and the end
  // of the run with nothing done, as a start that failed.
  [[noreturn]] void lockRefusedRun(const std::string& line);
  // A line for the host's standard error once the run has ended and the screen is put back,
  // where a terminal shows it after the run's own lines.
  void addEndNote(std::string line);
  // Another process kept the packet open for writing for the whole wait (an upload not yet
  // complete): likewise a line and the end of the run, with nothing done.
  [[noreturn]] void incompleteRun();
  [[noreturn]] void fatalReport(std::uint16_t number, Place where);

  // Actions of the end of the run: closing (every channel) first, then putting back what the
  // run changed, in the order given.
  void addClosingAction(std::function<void()> action);
  void addRestoreAction(std::function<void()> action);

 private:
  void writeReport(std::uint16_t number, Place where);
  void writeDirect(std::string_view bytes);
  // Text without line ends, which the console's cursor follows.
  void writeDirectText(std::string_view text);
  void writeLineEnd();
  [[noreturn]] void giveUp(std::string_view message, ExitCode code);
  void runClosingActions();
  void reportDuringEnd(const RunError& failure);
  void waitForKey();
  [[noreturn]] void endOfRun(ExitCode code);
  // The end's closing actions, restores and notes; the code the run exits with.
  ExitCode closeRun(ExitCode code);

  host::Dos& dos_;
  Console& console_;
  const StepTable& steps_;
  bool stdinIsConsole_ = false;
  bool stdoutIsConsole_ = false;
  TrapState state_ = TrapState::unarmed;
  std::size_t handlerStep_ = 0;
  std::uint16_t currentError_ = 0;
  Place failPlace_;
  ExitCode fatalCode_ = ExitCode::normal;
  ExitCode normalCode_ = ExitCode::normal;
  std::vector<std::function<void()>> closing_;
  std::vector<std::function<void()>> restoring_;
  std::vector<std::string> endNotes_;
};

}  // namespace rt
