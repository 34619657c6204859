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

int runProgram(host::Dos& dos, host::Video& video, const Devices& devices) {
  const rt::ConsoleFacts facts =
      devices.consoleFacts ? *devices.consoleFacts : rt::measureConsoleFacts(dos);
  rt::Console console(video, dos, /*redirected=*/!facts.stdoutIsConsole || devices.plainLines);
  rt::StepTable table;
  rt::ErrorTrap trap(dos, console, table);
  trap.setConsoleFacts(facts.stdinIsConsole, facts.stdoutIsConsole);
  rt::TextChannel channels(dos);
  rt::CommandInterpreter commands(dos);
  InProcessInterpreter bundled(dos, console);
  commands.setBuiltIn(&bundled);
  run::RunFrame frame(table, trap);
  run::RunState state;
  rt::RunLock lock(dos, trap);
  rt::FilePresence presence(dos);
  rt::PacketHold hold(dos);
  run::RunServices services{console, channels, commands, trap, lock, presence, hold};

  std::optional<rt::KeyWatcher> watcher;
  std::optional<rt::PrinterEcho> echo;
  std::optional<rt::StepCheck> check;
  if (devices.keyWatch != nullptr && devices.termination != nullptr && devices.printer != nullptr) {
    watcher.emplace(*devices.keyWatch);
    echo.emplace(*devices.printer);
    check.emplace(*watcher, *devices.termination, trap, console, *echo);
    frame.setStepCheck(*check);
    lock.setBetweenTries([&check] { check->stepCheck(); });
    hold.setBetweenTries([&check] { check->stepCheck(); });
  }

  try {
    commands.setBreakCheckingToRestore(rt::startUp(dos, trap));
    // Every channel still open is closed at the end of the run, however it ends; then what
    // the run changed is put back in this order.
    trap.addClosingAction([&] { channels.closeAll(); });
    // Whatever ends the run lets the next one in, before any wait for a key.
    trap.addClosingAction([&] { hold.release(); });
    trap.addClosingAction([&] { lock.unlock(); });
    if (check) {
      // A run that ends inside the unit acts on a signal held for it in the wait for a key.
      trap.addClosingAction([&] { check->hold(false); });
    }
    trap.addRestoreAction([&] { console.restoreCursor(); });
    if (watcher) {
      trap.addRestoreAction([&] { watcher->release(); });
    }
    trap.addRestoreAction([&] { dos.setBreakChecking(commands.breakCheckingToRestore()); });
    if (devices.printer != nullptr) {
      trap.addRestoreAction([&] { devices.printer->close(); });
    }

    // The command gets the cursor and, after it, the keyboard in its normal mode; Ctrl+C
    // during a command is the command's.
    commands.addHandOver([&] { console.handOver(); }, [&] { console.takeBack(); });
    if (watcher) {
      commands.addHandOver([&] { watcher->handOver(); }, [&] { watcher->acquire(); });
    }
    run::buildPacketRun(frame, state, services);
    frame.setUnit(run::kRenameCall, run::kCounterClose, [&check](bool on) {
      if (check) {
        check->hold(on);
      }
    });
    frame.run();
  } catch (const rt::RunEnded& ended) {
    return static_cast<int>(ended.code);
  }
}

}  // namespace app
