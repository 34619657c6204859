/*
 * Reads the console facts from the two standard handles and checks the DOS version before touching
 * the Ctrl-Break setting.
 */
#include "rt/startup.h"

namespace rt {

ConsoleFacts measureConsoleFacts(host::Dos& dos) {
  ConsoleFacts facts;
  facts.stdoutIsConsole = dos.isConsole(host::standardOutput);
  facts.stdinIsConsole = dos.isConsole(host::standardInput);
  return facts;
}

bool startUp(host::Dos& dos, ErrorTrap& trap) {
  const host::DosVersion version = dos.version();
  if (version.major < 2) {
    // Too old to say anything at all.
    throw RunEnded{ExitCode::cannotStart};
  }
  // DOS 2.0 (minor 0) is stopped here, while 2.10 (minor 10) passes.
  if (version.major == 2 && version.minor < 10) {
    trap.fatalReport(error::requiresDos210, Place{StepTable::codeBlock, 0});
  }
  // Must be read before the switch-off, which would overwrite it.
  const bool found = dos.breakChecking();
  dos.setBreakChecking(false);
  return found;
}

}  // namespace rt
