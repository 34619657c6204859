// brixsel: gives the packet file the next numbered extension. The drives come from the
// environment; everything else is the run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/arguments.h"
#include "app/configuration_encoding.h"
#include "app/interpreter_check.h"
#include "app/program.h"
#include "app/setup_check.h"
#include "host/dos/drive_table.h"
#include "host/dos/host_directories.h"
#include "host/dos/host_dos.h"
#include "host/dos/lock_setting.h"
#include "host/dos/lock_wait.h"
#include "host/dos/settings.h"
#include "host/printer/environment_printer.h"
#include "host/process/program_exec.h"
#include "host/process/standard_handles.h"
#include "host/process/system_drive.h"
#include "host/terminal/screen_factory.h"
#include "host/terminal/terminal_session.h"
#include "host/terminal/termination.h"
#include "host/terminal/window_of_its_own.h"
#include "rt/startup.h"

namespace {

// --help and --version answer, anything else is refused; a bare start runs, --check checks.
std::optional<int> answerArguments(const app::ArgumentVerdict& verdict) {
  switch (verdict.say) {
    case app::ArgumentsSay::run:
    case app::ArgumentsSay::check:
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
  const auto& entries = dos.environment();
  return std::any_of(entries.begin(), entries.end(), [](const std::string& entry) {
    return entry.starts_with("COMSPEC=") && entry != "COMSPEC=Z:\\COMMAND.COM";
  });
}

// A misspelt setting is said at once; the run goes on without it.
void tellUnknownSettings(const std::vector<std::string>& environment) {
  for (const std::string& line : host::settings::unknownSettingLines(environment)) {
    std::fprintf(stderr, "brixsel: %s\n", line.c_str());
  }
}

// A start that cannot be: the line on standard error, as a run says it; a check says so too.
int cannotStart(const std::string& line, bool checking) {
  std::fprintf(stderr, "brixsel: %s\n", line.c_str());
  if (checking) {
    std::fputs("check: a run now would exit 4 (the run cannot start); nothing was changed\n",
               stdout);
  }
  return static_cast<int>(rt::ExitCode::cannotStart);
}

// What the environment sets for the start: the drives and the run lock.
struct StartSettings {
  host::DriveTable drives;
  std::chrono::seconds lockWait;
  bool lockWanted;
};

// Raises host::StartupError for a setting that cannot be used; read in this order.
StartSettings readStartSettings(const std::vector<std::string>& environment) {
  return {host::DriveTable::fromProcess(environment, host::systemDriveDirectory()),
          host::lockWaitFrom(std::getenv("BRIXSEL_LOCK_WAIT")),
          host::runLockWantedFrom(std::getenv("BRIXSEL_LOCK"))};
}

std::unique_ptr<host::HostDos> openDos(StartSettings settings) {
  auto dos = host::openHostDos(std::move(settings.drives), host::hostPrograms());
  dos->setLockWait(settings.lockWait);
  dos->setRunLockWanted(settings.lockWanted);
  // The run's own order of flushes is all that its files need: the backup before the counter
  // is replaced, and the counter itself; the script it deletes again needs none.
  dos->deferFlushes();
  return dos;
}

// Why the run cannot start in this directory, if it cannot.
std::optional<std::string> startRefusal(host::HostDos& dos) {
  if (auto mismatch = dos.startDirectoryMismatch()) {
    return mismatch;
  }
  // A look that never waits: a configuration that is a FIFO is the run's own to meet.
  dos.refuseSpecialFiles(true);
  auto encoded = app::configurationEncodingProblem(dos);
  dos.refuseSpecialFiles(false);
  return encoded;
}

// The run on the terminal, from taking it to giving it back.
int runOnTerminal(host::HostDos& dos) {
  // What standard input and output are is asked once, and changes nothing; the terminal as
  // found is kept before anything changes it, so that every way out of the process can put
  // it back.
  const rt::ConsoleFacts facts = rt::measureConsoleFacts(dos);
  host::takeTerminal(facts.stdinIsConsole);
  const host::Screen screen = host::openScreen(facts.stdoutIsConsole);
  host::guardAgainstKill();
  const auto printer = host::openEnvironmentPrinter();
  const app::Devices devices{&host::keyboardWatch(), &host::processTermination(), printer.get(),
                             screen.plainLines, facts};
  const int code = app::runProgram(dos, *screen.video, devices);
  host::giveTerminalBack();
  return code;
}

// The program from its arguments to its exit code.
int runFromArguments(int argc, char** argv) {
  const app::ArgumentVerdict verdict = app::readArguments(argc, argv);
  if (const std::optional<int> answered = answerArguments(verdict)) {
    return *answered;
  }
  const bool checking = verdict.say == app::ArgumentsSay::check;
  // Read once for both: nothing changes the environment in between.
  const std::vector<std::string> environment = host::processEnvironment();
  tellUnknownSettings(environment);
  std::optional<StartSettings> settings;
  try {
    settings.emplace(readStartSettings(environment));
  } catch (const host::StartupError& failure) {
    return cannotStart(failure.what(), checking);
  }
  const std::unique_ptr<host::HostDos> dos = openDos(std::move(*settings));
  if (!checking) {
    // What Z:\COMMAND.COM is, which the interpreter check below and every command ask, is
    // looked up (and kept) before the configuration is looked at: the start directory then
    // stays open from that look to the run's first commands.
    static_cast<void>(dos->isBundledInterpreter("Z:\\COMMAND.COM"));
  }
  if (const auto refusal = startRefusal(*dos)) {
    return cannotStart(*refusal, checking);
  }
  if (checking) {
    return app::checkSetUp(*dos, comspecChosen(*dos), stdout);
  }
  if (const auto missing =
          app::missingInterpreter(*dos, comspecChosen(*dos), host::systemDriveCandidates)) {
    std::fprintf(stderr, "%s\n", missing->c_str());
    return static_cast<int>(rt::ExitCode::cannotStart);
  }
  return runOnTerminal(*dos);
}

}  // namespace

int main(int argc, char** argv) {
  // Asked before the watcher or a command joins the console.
  const bool windowCloses = host::windowClosesWithProgram();
  host::openClosedStandardHandles();
  const int code = runFromArguments(argc, argv);
  // The fatal report has waited for its key already.
  if (windowCloses && code != static_cast<int>(rt::ExitCode::fatal)) {
    host::holdWindowUntilKey();
  }
  return code;
}
