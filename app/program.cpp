#include "app/program.h"

#include "rt/command_interpreter.h"
#include "rt/console.h"
#include "rt/error_trap.h"
#include "rt/startup.h"
#include "rt/step_table.h"
#include "rt/text_channel.h"
#include "run/packet_run.h"
#include "run/run_frame.h"
#include "run/run_state.h"

namespace app {

int runProgram(host::Dos& dos, host::Video& video, const ProgramHooks& hooks) {
  const rt::ConsoleFacts facts = rt::measureConsoleFacts(dos);
  rt::Console console(video, dos, /*redirected=*/!facts.stdoutIsConsole);
  rt::StepTable table;
  rt::ErrorTrap trap(dos, console, table);
  trap.setConsoleFacts(facts.stdinIsConsole, facts.stdoutIsConsole);
  rt::TextChannel channels(dos);
  rt::CommandInterpreter commands(dos);
  run::RunFrame frame(table, trap);
  run::RunState state;
  run::RunServices services{console, channels, commands, trap};

  try {
    commands.setBreakCheckingToRestore(rt::startUp(dos, trap));
    // Every channel still open is closed at the end of the run, however it ends.
    trap.addClosingAction([&] { channels.closeAll(); });
    trap.addRestoreAction([&] { console.restoreCursor(); });
    if (hooks.releaseKeyboard) {
      trap.addRestoreAction(hooks.releaseKeyboard);
    }
    trap.addRestoreAction([&] { dos.setBreakChecking(commands.breakCheckingToRestore()); });
    if (hooks.restoreTerminal) {
      trap.addRestoreAction(hooks.restoreTerminal);
    }
    commands.addHandOver([&] { console.handOver(); }, [&] { console.takeBack(); });
    if (hooks.releaseKeyboard && hooks.acquireKeyboard) {
      commands.addHandOver(hooks.releaseKeyboard, hooks.acquireKeyboard);
    }
    if (hooks.stepCheck) {
      frame.setStepCheck(hooks.stepCheck);
    }
    run::buildPacketRun(frame, state, services);
    frame.run();
  } catch (const rt::RunEnded& ended) {
    return static_cast<int>(ended.code);
  }
}

}  // namespace app
