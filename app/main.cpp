// brixsel: gives the packet file the next numbered extension. The drives come from the
// environment; everything else is the run.
#include <cstdio>
#include <optional>
#include <utility>

#include "app/program.h"
#include "host/dos_posix.h"
#include "host/drive_table.h"
#include "host/screen_factory.h"
#include "host/system_drive.h"
#include "rt/startup.h"

int main() {
  std::optional<host::DriveTable> drives;
  try {
    drives = host::DriveTable::fromProcess(host::systemDriveDirectory());
  } catch (const host::StartupError& failure) {
    std::fprintf(stderr, "brixsel: %s\n", failure.what());
    return static_cast<int>(rt::ExitCode::cannotStart);
  }
  host::DosPosix dos(std::move(*drives));
  const auto screen = host::openScreen(rt::measureConsoleFacts(dos).stdoutIsConsole);
  return app::runProgram(dos, *screen);
}
