/*
 * Refuses DOS below 2.10, then switches DOS's break checking off for the run; separately finds
 * which standard handles are the console.
 */
#include "rt/startup.h"

namespace rt {
namespace {

bool isConsole(host::Dos& dos, host::Handle handle) {
  const auto info = dos.deviceInformation(handle);
  if (!info.ok()) {
    return false;
  }
  const std::uint16_t bits = info.value;
  // A file's low bits hold its drive number, so the console bits count only beside the device bit.
  return (bits & host::device::isDevice) != 0 &&
         (bits & (host::device::consoleInput | host::device::consoleOutput)) != 0;
}

}  // namespace

ConsoleFacts measureConsoleFacts(host::Dos& dos) {
  ConsoleFacts facts;
  facts.stdoutIsConsole = isConsole(dos, host::standardOutput);
  facts.stdinIsConsole = isConsole(dos, host::standardInput);
  return facts;
}

bool startUp(host::Dos& dos, ErrorTrap& trap) {
  const host::DosVersion version = dos.version();
  if (version.major < 2) {
    // Too old to say anything at all.
    throw RunEnded{ExitCode::cannotStart};
  }
  if (version.major == 2 && version.minor < 10) {
    trap.fatalReport(error::requiresDos210, Place{StepTable::codeBlock, 0});
  }
  // Read before the switch, or the result would be false every time.
  const bool found = dos.breakChecking();
  dos.setBreakChecking(false);
  return found;
}

}  // namespace rt
