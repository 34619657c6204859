#include "app/program.h"

#include <optional>

#include "app/in_process_interpreter.h"
#include "rt/command_interpreter.h"
#include "rt/console.h"
#include "rt/error_trap.h"
#include "rt/file_presence.h"
#include "rt/key_watcher.h"
#include "rt/packet_hold.h"
#include "rt/printer_echo.h"
#include "rt/run_lock.h"
#include "rt/startup.h"
#include "rt/step_check.h"
#include "rt/step_table.h"
#include "rt/text_channel.h"
#include "run/packet_run.h"
#include "run/run_frame.h"
#include "run/run_state.h"

namespace app {
namespace {

// The run wired to its services, made in the order they need each other and let go in the
// reverse one.
class ProgramRun {
 public:
  ProgramRun(host::Dos& dos, host::Video& video, const Devices& devices,
             const rt::ConsoleFacts& facts);
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // The run from its start-up to its exit code.
  int run();

 private:
  // The step check, over keys, signals and the printer when the caller has them.
  void watchDevices();
  void addClosingActions();
  void addRestoreActions();
  void addHandOvers();

  host::Dos& dos_;
  const Devices& devices_;
  rt::Console console_;
  rt::StepTable table_;
  rt::ErrorTrap trap_;
  rt::TextChannel channels_;
  rt::CommandInterpreter commands_;
  InProcessInterpreter bundled_;
  run::RunFrame frame_;
  run::RunState state_;
  rt::RunLock lock_;
  rt::FilePresence presence_;
  rt::PacketHold hold_;
  run::RunServices services_;
  std::optional<rt::KeyWatcher> watcher_;
  std::optional<rt::PrinterEcho> echo_;
  std::optional<rt::StepCheck> check_;
};

ProgramRun::ProgramRun(host::Dos& dos, host::Video& video, const Devices& devices,
                       const rt::ConsoleFacts& facts)
    : dos_(dos),
      devices_(devices),
      console_(video, dos, /*redirected=*/!facts.stdoutIsConsole || devices.plainLines),
      trap_(dos, console_, table_),
      channels_(dos),
      commands_(dos),
      // The facts a caller measured on this host's own handles say what standard input is.
      bundled_(dos, console_,
               devices.consoleFacts ? std::optional<bool>(facts.stdinIsConsole) : std::nullopt),
      frame_(table_, trap_),
      lock_(dos, trap_),
      presence_(dos),
      hold_(dos),
      services_{console_, channels_, commands_, trap_, lock_, presence_, hold_} {
  trap_.setConsoleFacts(facts.stdinIsConsole, facts.stdoutIsConsole);
  commands_.setBuiltIn(&bundled_);
  watchDevices();
}

void ProgramRun::watchDevices() {
  if (devices_.keyWatch == nullptr || devices_.termination == nullptr ||
      devices_.printer == nullptr) {
    return;
  }
  watcher_.emplace(*devices_.keyWatch);
  echo_.emplace(*devices_.printer);
  check_.emplace(*watcher_, *devices_.termination, trap_, console_, *echo_);
  frame_.setStepCheck(*check_);
  const auto betweenTries = [this] {
    console_.settle();
    check_->stepCheck();
  };
  lock_.setBetweenTries(betweenTries);
  hold_.setBetweenTries(betweenTries);
}

// Every channel still open is closed at the end of the run, however it ends; then what the
// run changed is put back in the restore actions' order.
void ProgramRun::addClosingActions() {
  trap_.addClosingAction([this] { channels_.closeAll(); });
  // Whatever ends the run lets the next one in, before any wait for a key.
  trap_.addClosingAction([this] { hold_.release(); });
  trap_.addClosingAction([this] { lock_.unlock(); });
  if (check_) {
    // A run that ends inside the unit acts on a signal held for it in the wait for a key.
    trap_.addClosingAction([this] { check_->hold(false); });
  }
}

void ProgramRun::addRestoreActions() {
  trap_.addRestoreAction([this] { console_.restoreCursor(); });
  if (watcher_) {
    trap_.addRestoreAction([this] { watcher_->release(); });
  }
  trap_.addRestoreAction([this] { dos_.setBreakChecking(commands_.breakCheckingToRestore()); });
  if (devices_.printer != nullptr) {
    trap_.addRestoreAction([this] { devices_.printer->close(); });
  }
}

// The command gets the cursor and, after it, the keyboard in its normal mode; Ctrl+C during a
// command is the command's.
void ProgramRun::addHandOvers() {
  commands_.addHandOver([this] { console_.handOver(); }, [this] { console_.takeBack(); });
  if (watcher_) {
    commands_.addHandOver([this] { watcher_->handOver(); }, [this] { watcher_->acquire(); });
  }
}

int ProgramRun::run() {
  try {
    commands_.setBreakCheckingToRestore(rt::startUp(dos_, trap_));
    addClosingActions();
    addRestoreActions();
    addHandOvers();
    run::buildPacketRun(frame_, state_, services_);
    frame_.setUnit(run::kRenameCall, run::kCounterClose, [this](bool on) {
      if (check_) {
        check_->hold(on);
      }
    });
    return static_cast<int>(frame_.run());
  } catch (const rt::RunEnded& ended) {
    return static_cast<int>(ended.code);
  }
}

}  // namespace

int runProgram(host::Dos& dos, host::Video& video, const Devices& devices) {
  const rt::ConsoleFacts facts =
      devices.consoleFacts ? *devices.consoleFacts : rt::measureConsoleFacts(dos);
  ProgramRun program(dos, video, devices, facts);
  return program.run();
}

}  // namespace app
