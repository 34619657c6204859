// brixsel: gives the packet file the next numbered extension. The drives come from the
// environment; everything else is the run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "app/arguments.h"
#include "app/interpreter_check.h"
#include "app/program.h"
#include "host/dos/drive_table.h"
#include "host/dos/host_dos.h"
#include "host/dos/lock_wait.h"
#include "host/printer/environment_printer.h"
#include "host/process/standard_handles.h"
#include "host/process/system_drive.h"
#include "host/terminal/screen_factory.h"
#include "host/terminal/terminal_session.h"
#include "host/terminal/termination.h"
#include "rt/startup.h"

namespace {

// --help and --version answer, anything else is refused; only a bare start runs.
std::optional<int> answerArguments(int argc, char** argv) {
  const app::ArgumentVerdict verdict = app::readArguments(argc, argv);
  switch (verdict.say) {
    case app::ArgumentsSay::run:
      return std::nullopt;
    case app::ArgumentsSay::help:
      std::fputs(app::usageText().c_str(), stdout);
      return 0;
    case app::ArgumentsSay::version:
      std::fputs(app::versionText().c_str(), stdout);
      return 0;
    case app::ArgumentsSay::wrong:
      std::fputs(app::wrongArgumentText(verdict.unexpected).c_str(), stderr);
      return static_cast<int>(rt::ExitCode::cannotStart);
  }
  return std::nullopt;
}

// Whether the user chose an interpreter: a COMSPEC in the program's environment other than the
// system drive's (a Windows host's own COMSPEC, its cmd.exe, is none of the program's).
bool comspecChosen(host::Dos& dos) {
  const auto entries = dos.environment();
  return std::any_of(entries.begin(), entries.end(), [](const std::string& entry) {
    return entry.starts_with("COMSPEC=") && entry != "COMSPEC=Z:\\COMMAND.COM";
  });
}

}  // namespace

int main(int argc, char** argv) {
  host::openClosedStandardHandles();
  if (const std::optional<int> answered = answerArguments(argc, argv)) {
    return *answered;
  }
  std::optional<host::DriveTable> drives;
  std::chrono::seconds lockWait = host::defaultLockWait;
  try {
    drives = host::DriveTable::fromProcess(host::systemDriveDirectory());
    lockWait = host::lockWaitFrom(std::getenv("BRIXSEL_LOCK_WAIT"));
  } catch (const host::StartupError& failure) {
    std::fprintf(stderr, "brixsel: %s\n", failure.what());
    return static_cast<int>(rt::ExitCode::cannotStart);
  }
  const auto dos = host::openHostDos(std::move(*drives));
  dos->setLockWait(lockWait);
  // The run's own order of flushes is all that its files need: the backup before the counter
  // is replaced, and the counter itself; the script it deletes again needs none.
  dos->deferFlushes();
  if (const auto mismatch = dos->startDirectoryMismatch()) {
    std::fprintf(stderr, "brixsel: %s\n", mismatch->c_str());
    return static_cast<int>(rt::ExitCode::cannotStart);
  }
  if (const auto missing =
          app::missingInterpreter(*dos, comspecChosen(*dos), host::systemDriveCandidates())) {
    std::fprintf(stderr, "%s\n", missing->c_str());
    return static_cast<int>(rt::ExitCode::cannotStart);
  }

  // The terminal as found is kept before anything changes it, so that every way out of the
  // process can put it back.
  host::takeTerminal();
  const rt::ConsoleFacts facts = rt::measureConsoleFacts(*dos);
  const host::Screen screen = host::openScreen(facts.stdoutIsConsole);
  host::guardAgainstKill();
  const auto printer = host::openEnvironmentPrinter();
  const app::Devices devices{&host::keyboardWatch(), &host::processTermination(), printer.get(),
                             screen.plainLines, facts};
  const int code = app::runProgram(*dos, *screen.video, devices);
  host::giveTerminalBack();
  return code;
}
