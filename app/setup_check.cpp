/*
 * Goes through a run's set-up step by step and reports what a run would meet at each point. The
 * steps share one SetUpCheck: the configuration is read into state_, and the drive and directory
 * named there then become current in dos_, so later steps see names from that place. A finding
 * that would end the run goes through report_.end(), whose exception skips the remaining steps;
 * checkSetUp catches it and lets the report close with the exit code.
 */
#include "app/setup_check.h"

#include <string>
#include <string_view>

#include "app/check_report.h"
#include "app/interpreter_check.h"
#include "app/setup_check_steps.h"
#include "host/process/system_drive.h"
#include "rt/command_interpreter.h"
#include "rt/resolve_name.h"
#include "rt/run_error.h"
#include "rt/text_channel.h"
#include "run/run_files.h"
#include "shell/command_line.h"
#include "shell/commands/drive_commands.h"
#include "shell/messages.h"
#include "shell/shell_io.h"

namespace app {
namespace {

using rt::ExitCode;

constexpr std::string_view kSystemInterpreter = "Z:\\COMMAND.COM";

// The interpreter's own code for a drive designator and for CD moves the program's drive and
// directory and touches nothing on disk; this console keeps what it would have printed.
class KeptShellIo final : public shell::ShellIo {
 public:
  void write(std::string_view text) override { said_ += text; }
  // Hands back an empty default at once, so nothing here can wait on standard input.
  shell::InputLine readLine() override { return {}; }
  [[nodiscard]] bool breakPending() const override { return false; }
  void clearBreak() override {}
  void showBreak() override {}

  // Failure is recognised by the text the shell code printed, so this has to name the messages
  // that selectDrive and changeDirectory use. Output gathers over the object's life, hence a new
  // KeptShellIo for each command.
  [[nodiscard]] bool complained() const {
    return said_.find(shell::message::invalidDrive) != std::string::npos ||
           said_.find(shell::message::invalidDirectory) != std::string::npos;
  }
  // The first line only, cut at its carriage return so that it fits inside a report line. Without
  // one, find() gives npos and substr() keeps the whole text.
  [[nodiscard]] std::string said() const {
    return std::string(shell::trim(said_.substr(0, said_.find('\r'))));
  }

 private:
  std::string said_;
};

}  // namespace

// Built piece by piece: GCC 12 warns falsely of overlapping copies in "\"" + text (bug 105651).
std::string quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result += '"';
  result += text;
  result += '"';
  return result;
}

// A missing file and a missing path read the same here: writing can make the file, so what is
// lacking is its directory. Errors without words of their own show their DOS number.
std::string whyNotWritable(const host::DosStatus& status) {
  switch (status.error) {
    case host::DosError::fileNotFound:
    case host::DosError::pathNotFound:
      return "its directory is missing";
    case host::DosError::invalidDrive:
      return "its drive is not set";
    case host::DosError::accessDenied:
      return "access denied";
    case host::DosError::writeProtect:
      return "the disk is write-protected";
    default:
      return "DOS error " + std::to_string(static_cast<int>(status.error));
  }
}

// Gives the host path followed by the DOS path in parentheses, or the DOS path alone when the host
// has none. A name that cannot be resolved comes back quoted instead of raising, as
// configuration() calls this outside its try block.
std::string SetUpCheck::placeOf(std::string_view name) {
  std::string full;
  try {
    full = rt::resolveName(dos_, name, false);
  } catch (const rt::RunError&) {
    return quoted(name);
  }
  // The name as written, so that a file still to be made shows as the run would make it.
  const auto host = dos_.hostPath(name);
  return host.ok() ? host.value + " (" + full + ")" : full;
}

std::string SetUpCheck::currentPlace() {
  const std::uint8_t drive = dos_.currentDrive();
  const auto directory = dos_.currentDirectory(0);
  // The directory comes without drive or leading backslash, so both are put in front: drive C with
  // directory SUB gives C:\SUB, and a failed query leaves C:\.
  const std::string dosForm = std::string(1, host::DriveTable::letter(drive)) + ":\\" +
                              (directory.ok() ? directory.value : std::string());
  const auto host = dos_.hostDirectory(dosForm);
  return host.ok() ? host.value + " (" + dosForm + ")" : dosForm;
}

// Does not return: both paths finish in report_.end(). An empty missingMessage makes a missing
// file fatal like other errors.
void SetUpCheck::endOnError(const std::string& what, const rt::RunError& failure,
                            std::string_view missingMessage, std::string_view missingWords) {
  // Closed first, because the throw in end() would skip any later clean-up and a failed read
  // leaves its channel open.
  channels_.closeAll();
  if (failure.number() == rt::error::fileNotFound && !missingMessage.empty()) {
    report_.end(
        what + ": " + std::string(missingWords) + "; a run ends with " + quoted(missingMessage),
        ExitCode::recovery);
  }
  report_.end(what + ": " + errorText(failure.number()) + "; a run ends in the fatal report",
              ExitCode::fatal);
}

// Returns only when the command fits; a length equal to the maximum still does.
void SetUpCheck::commandFits(std::string_view command) {
  if (command.size() > rt::CommandInterpreter::maxCommandLength) {
    report_.end("command " + quoted(command) + " is longer than " +
                    std::to_string(rt::CommandInterpreter::maxCommandLength) + " characters: " +
                    errorText(rt::error::illegalFunctionCall) + "; a run ends in the fatal report",
                ExitCode::fatal);
  }
}

void SetUpCheck::drives() {
  const host::DriveTable& table = dos_.drives();
  std::string text;
  // The bound leaves out the system drive, which is not one of the user's settings. Two drives
  // read as "drives C: root, D: root".
  for (std::uint8_t drive = 0; drive < host::DriveTable::systemDrive; ++drive) {
    if (table.exists(drive)) {
      text += (text.empty() ? "drives " : ", ") + std::string(1, host::DriveTable::letter(drive)) +
              ": " + table.hostRoot(drive);
    }
  }
  report_.line(text + "; start " + currentPlace());
}

void SetUpCheck::interpreter(bool comspecChosen) {
  // Kept for chosenInterpreter(), which runs only once the configuration has been read.
  comspecChosen_ = comspecChosen;
  if (comspecChosen) {
    return;  // looked for where a run first starts it, after the configuration
  }
  // False is right here, as a COMSPEC of the user's has returned above.
  if (const auto missing = missingInterpreter(dos_, false, host::systemDriveCandidates)) {
    report_.end(*missing, ExitCode::cannotStart);
  }
  report_.line("interpreter " + placeOf(kSystemInterpreter) +
               ": the bundled one, carried out inside the program");
}

void SetUpCheck::chosenInterpreter() {
  if (!comspecChosen_) {
    return;
  }
  std::string comspec;
  for (const std::string& entry : dos_.environment()) {
    if (entry.starts_with("COMSPEC=")) {
      // Drops the eight characters of "COMSPEC=". There is no break, so with duplicate entries the
      // last one counts.
      comspec = entry.substr(8);
    }
  }
  // Asked before the file lookup, since the bundled interpreter is not started as a separate
  // program.
  if (dos_.isBundledInterpreter(comspec)) {
    report_.line("interpreter " + placeOf(comspec) +
                 ", named by COMSPEC: the bundled one, carried out inside the program");
    return;
  }
  const auto found = dos_.attributes(comspec);
  // A directory with that name is as useless as no file, so it ends the check too.
  if (!found.ok() || (found.value & host::attribute::directory) != 0) {
    report_.end("interpreter COMSPEC=" + comspec + ": not found; " +
                    errorText(rt::error::illegalFunctionCall) +
                    " at the first command, a run ends in the fatal report",
                ExitCode::fatal);
  }
  report_.line("interpreter " + placeOf(comspec) +
               ", named by COMSPEC: started for every command (the check assumes it does what "
               "the bundled one does)");
}

void SetUpCheck::configuration() {
  state_.currentFile = "brixsel.cfg";
  const std::string where = "configuration " + placeOf(state_.currentFile);
  try {
    channels_.openChannel(state_.currentFile, run::kRunChannel, rt::defaultRecordLength,
                          rt::channel_mode::read);
    // The order of these reads is the file's format: drive, directory, packet. They use the same
    // channel code as a run, so a short file raises the error number reported below.
    channels_.readLine(run::kRunChannel, state_.driveSpec);
    channels_.readLine(run::kRunChannel, state_.workDir);
    channels_.readLine(run::kRunChannel, state_.packetId);
    channels_.closeChannels({run::kRunChannel});
  } catch (const rt::RunError& failure) {
    // Throws CheckEnds out of this handler, so the line below is reached only with all three
    // values read.
    endOnError(where, failure, "Config file missing or in error. Please correct.");
  }
  report_.line(where + ": drive " + quoted(state_.driveSpec) + ", directory " +
               quoted(state_.workDir) + ", packet " + quoted(state_.packetId));
}

void SetUpCheck::driveAndDirectory() {
  // Measured on the line as written; the trimmed form below serves only to recognise a drive.
  commandFits(state_.driveSpec);
  chosenInterpreter();
  const std::string_view driveLine = shell::trim(state_.driveSpec);
  if (driveLine.empty()) {
    report_.line(
        "drive line is empty: a run starts the interpreter with no command, which reads "
        "commands from standard input until it ends");
  } else if (const auto drive = shell::driveDesignator(driveLine)) {
    KeptShellIo io;
    // Really changes the current drive in dos_, which is why currentPlace() afterwards tells where
    // a run would be. A refusal is reported and the check goes on, as a run does.
    shell::selectDrive(dos_, io, *drive);
    if (io.complained()) {
      report_.line("drive " + std::string(driveLine) + " " + io.said() + " (BRIXSEL_DRIVE_" +
                   host::DriveTable::letter(*drive) + " is not set); a run goes on in " +
                   currentPlace());
    }
  } else {
    report_.line("drive line " + quoted(state_.driveSpec) +
                 " is no drive: a run carries it out as a command, which the check does not");
  }
  // The prefix counts towards the limit: a directory only two characters shorter than the maximum
  // is already one too long.
  commandFits("cd " + state_.workDir);
  KeptShellIo io;
  shell::changeDirectory(dos_, io, state_.workDir);
  if (io.complained()) {
    report_.line("directory " + quoted(state_.workDir) + ": " + io.said() + "; a run goes on in " +
                 currentPlace());
    // Not an end of the check: the steps that follow look in whichever directory stayed current.
    return;
  }
  report_.line("working directory " + currentPlace());
}

int checkSetUp(host::HostDos& dos, bool comspecChosen, std::FILE* out) {
  CheckReport report(out);
  SetUpCheck check(dos, report);
  try {
    // The order matters: configuration() must fill state_ before driveAndDirectory() uses it, and
    // the steps after that depend on the directory it leaves current.
    check.drives();
    check.interpreter(comspecChosen);
    check.configuration();
    check.driveAndDirectory();
    check.lock();
    check.packet();
    check.counter();
    check.target();
    // The handler below can stay empty, because end() has already printed its line and stored the
    // code that finish() returns.
    check.filesToWrite();
  } catch (const CheckEnds&) {
  }
  return report.finish();
}

}  // namespace app
