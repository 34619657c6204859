#include "app/setup_check.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/check_report.h"
#include "app/interpreter_check.h"
#include "app/lock_file_presence.h"
#include "host/dos/run_lock_file.h"
#include "host/process/system_drive.h"
#include "rt/bounded_retry.h"
#include "rt/command_interpreter.h"
#include "rt/file_presence.h"
#include "rt/packet_hold.h"
#include "rt/resolve_name.h"
#include "rt/run_error.h"
#include "rt/text_channel.h"
#include "run/counter_advance.h"
#include "run/run_files.h"
#include "run/run_state.h"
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
  shell::InputLine readLine() override { return {}; }
  [[nodiscard]] bool breakPending() const override { return false; }
  void clearBreak() override {}
  void showBreak() override {}

  [[nodiscard]] bool complained() const {
    return said_.find(shell::message::invalidDrive) != std::string::npos ||
           said_.find(shell::message::invalidDirectory) != std::string::npos;
  }
  [[nodiscard]] std::string said() const {
    return std::string(shell::trim(said_.substr(0, said_.find('\r'))));
  }

 private:
  std::string said_;
};

// Built piece by piece: GCC 12 warns falsely of overlapping copies in "\"" + text (bug 105651).
std::string quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result += '"';
  result += text;
  result += '"';
  return result;
}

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

class SetUpCheck {
 public:
  SetUpCheck(host::HostDos& dos, CheckReport& report)
      : dos_(dos), report_(report), channels_(dos) {}

  void drives();
  void interpreter(bool comspecChosen);
  // COMSPEC names an interpreter of the user's: a run first starts it for the drive line.
  void chosenInterpreter();
  void configuration();
  void driveAndDirectory();
  void lock();
  void packet();
  void counter();
  void target();
  void filesToWrite();

 private:
  // "/srv/bbs/PKT/uABC (C:\PKT\UABC)": the host file and the DOS name a run uses.
  std::string placeOf(std::string_view name);
  std::string currentPlace();
  // Ends the check as the recovery rules end a run on this error: 53 by the rule for the
  // file, anything else in the fatal report.
  [[noreturn]] void endOnError(const std::string& what, const rt::RunError& failure,
                               std::string_view missingMessage,
                               std::string_view missingWords = "missing or cannot be opened");
  void commandFits(std::string_view command);

  host::HostDos& dos_;
  CheckReport& report_;
  rt::TextChannel channels_;
  run::RunState state_;
  std::string oldText_;
  bool counterMissing_ = false;
  bool comspecChosen_ = false;
};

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
  const std::string dosForm = std::string(1, host::DriveTable::letter(drive)) + ":\\" +
                              (directory.ok() ? directory.value : std::string());
  const auto host = dos_.hostDirectory(dosForm);
  return host.ok() ? host.value + " (" + dosForm + ")" : dosForm;
}

void SetUpCheck::endOnError(const std::string& what, const rt::RunError& failure,
                            std::string_view missingMessage, std::string_view missingWords) {
  channels_.closeAll();
  if (failure.number() == rt::error::fileNotFound && !missingMessage.empty()) {
    report_.end(
        what + ": " + std::string(missingWords) + "; a run ends with " + quoted(missingMessage),
        ExitCode::recovery);
  }
  report_.end(what + ": " + errorText(failure.number()) + "; a run ends in the fatal report",
              ExitCode::fatal);
}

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
  for (std::uint8_t drive = 0; drive < host::DriveTable::systemDrive; ++drive) {
    if (table.exists(drive)) {
      text += (text.empty() ? "drives " : ", ") + std::string(1, host::DriveTable::letter(drive)) +
              ": " + table.hostRoot(drive);
    }
  }
  report_.line(text + "; start " + currentPlace());
}

void SetUpCheck::interpreter(bool comspecChosen) {
  comspecChosen_ = comspecChosen;
  if (comspecChosen) {
    return;  // looked for where a run first starts it, after the configuration
  }
  if (const auto missing = missingInterpreter(dos_, false, host::systemDriveCandidates())) {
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
      comspec = entry.substr(8);
    }
  }
  if (dos_.isBundledInterpreter(comspec)) {
    report_.line("interpreter " + placeOf(comspec) +
                 ", named by COMSPEC: the bundled one, carried out inside the program");
    return;
  }
  const auto found = dos_.attributes(comspec);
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
    channels_.readLine(run::kRunChannel, state_.driveSpec);
    channels_.readLine(run::kRunChannel, state_.workDir);
    channels_.readLine(run::kRunChannel, state_.packetId);
    channels_.closeChannels({run::kRunChannel});
  } catch (const rt::RunError& failure) {
    endOnError(where, failure, "Config file missing or in error. Please correct.");
  }
  report_.line(where + ": drive " + quoted(state_.driveSpec) + ", directory " +
               quoted(state_.workDir) + ", packet " + quoted(state_.packetId));
}

void SetUpCheck::driveAndDirectory() {
  commandFits(state_.driveSpec);
  chosenInterpreter();
  const std::string_view driveLine = shell::trim(state_.driveSpec);
  if (driveLine.empty()) {
    report_.line(
        "drive line is empty: a run starts the interpreter with no command, which reads "
        "commands from standard input until it ends");
  } else if (const auto drive = shell::driveDesignator(driveLine)) {
    KeptShellIo io;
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
  commandFits("cd " + state_.workDir);
  KeptShellIo io;
  shell::changeDirectory(dos_, io, state_.workDir);
  if (io.complained()) {
    report_.line("directory " + quoted(state_.workDir) + ": " + io.said() + "; a run goes on in " +
                 currentPlace());
    return;
  }
  report_.line("working directory " + currentPlace());
}

void SetUpCheck::lock() {
  const std::string counter = run::counterPath(state_);
  // The lock file is made by the first run that locks: a check that made it would change the
  // tree, so a directory without one is only asked whether it could hold it.
  const auto counterFile = dos_.hostPath(counter);
  if (counterFile.ok() && !lockFileExists(counterFile.value)) {
    if (const auto why = lockFileCannotBeMade(counterFile.value)) {
      report_.end("lock: " + std::string(host::runLockFileName) + " cannot be made beside " +
                      counterFile.value + " (" + *why + "); a run does nothing",
                  ExitCode::cannotStart);
    }
    report_.line("lock: free (no run has locked here yet; the first run makes " +
                 std::string(host::runLockFileName) + ")");
    return;
  }
  std::optional<host::RunLockTry> answer;
  try {
    rt::retryFor(
        dos_.lockWait(), rt::error::directoryBusy, [] {},
        [&] {
          host::RunLockTry tried = dos_.lockDirectoryOf(counter);
          if (tried.outcome == host::RunLockTry::Outcome::heldElsewhere) {
            return false;
          }
          answer = std::move(tried);
          return true;
        });
  } catch (const rt::RunError&) {
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(dos_.lockWait());
    report_.end("lock: another run held the counter's directory for the whole wait (" +
                    std::to_string(waited.count()) + " s, BRIXSEL_LOCK_WAIT); a run does nothing",
                ExitCode::directoryBusy);
  }
  switch (answer->outcome) {
    case host::RunLockTry::Outcome::taken:
      dos_.unlockDirectory();
      report_.line("lock: free (taken and let go at once)");
      return;
    case host::RunLockTry::Outcome::notWanted:
      report_.line("lock: turned off (BRIXSEL_LOCK=none); a run goes on unlocked");
      return;
    case host::RunLockTry::Outcome::unreachable:
    case host::RunLockTry::Outcome::heldElsewhere:
      report_.line("lock: the counter's directory cannot be reached; a run stops there");
      return;
    case host::RunLockTry::Outcome::refused:
      report_.end("lock: " + answer->directory + " cannot be locked (" + answer->reason +
                      "); a run does nothing",
                  ExitCode::cannotStart);
  }
}

void SetUpCheck::packet() {
  state_.currentFile = "u" + state_.packetId;
  const std::string where = "packet " + placeOf(state_.currentFile);
  try {
    channels_.openChannel(state_.currentFile, run::kRunChannel, rt::defaultRecordLength,
                          rt::channel_mode::read);
    channels_.closeChannels({run::kRunChannel});
  } catch (const rt::RunError& failure) {
    endOnError(where, failure,
               "Your U" + state_.packetId + " file missing or in error. Please correct.",
               "none is waiting (or it cannot be opened)");
  }
  // An upload still under way is waited for as a run waits, and let go at once.
  rt::PacketHold hold(dos_);
  try {
    hold.holdOnceWritten(state_.currentFile);
  } catch (const rt::RunError&) {
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(dos_.lockWait());
    report_.end(where + ": still open for writing by another process for the whole wait (" +
                    std::to_string(waited.count()) + " s, BRIXSEL_LOCK_WAIT); a run does nothing",
                ExitCode::packetIncomplete);
  }
  hold.release();
}

void SetUpCheck::counter() {
  state_.currentFile = run::counterPath(state_);
  const std::string where = "counter " + placeOf(state_.currentFile);
  try {
    channels_.openChannel(state_.currentFile, run::kRunChannel, rt::defaultRecordLength,
                          rt::channel_mode::read);
    channels_.readLine(run::kRunChannel, state_.extText);
    channels_.closeChannels({});
  } catch (const rt::RunError& failure) {
    if (failure.number() != rt::error::fileNotFound) {
      endOnError(where, failure, {});
    }
    channels_.closeAll();
    rt::FilePresence presence(dos_);
    if (!presence.provenMissing(state_.currentFile)) {
      // Out of handles, say: the rules would make it anew, and the same shortage stops them.
      report_.end(where +
                      ": there, but it cannot be opened; a run takes it for missing, tries to "
                      "make it anew holding 000, and ends in the fatal report",
                  ExitCode::fatal);
    }
    // The recovery rules create it holding 000 and read it again.
    const host::DosStatus creatable = dos_.mayWrite(state_.currentFile);
    if (!creatable.ok()) {
      report_.end(where + ": missing, and a run cannot create it (" + whyNotWritable(creatable) +
                      "); a run ends in the fatal report",
                  ExitCode::fatal);
    }
    counterMissing_ = true;
    state_.extText = "000";
  }
  oldText_ = state_.extText;
  try {
    run::refuseTextThatIsNoExtension(oldText_);
  } catch (const rt::RunError& failure) {
    report_.end(where + ": the counter text " + quoted(oldText_) + " is no extension, " +
                    errorText(failure.number()) + "; a run ends in the fatal report",
                ExitCode::fatal);
  }
  const run::CounterAdvance advanced = run::advanceCounterText(dos_, oldText_);
  if (advanced.error != 0) {
    report_.end(where + ": the counter text " + quoted(oldText_) + " cannot advance, " +
                    errorText(advanced.error) +
                    "; a run renames the packet, then ends in the fatal report",
                ExitCode::fatal);
  }
  const std::string packetName = "u" + state_.packetId;
  report_.line("packet " + placeOf(packetName) + " -> " + packetName + "." + oldText_ +
               ", counter " + oldText_ + " -> " + advanced.newText +
               (counterMissing_ ? " (the counter is missing: a run creates it holding 000)" : ""));
}

void SetUpCheck::target() {
  const std::string name = "u" + state_.packetId + "." + oldText_;
  rt::FilePresence presence(dos_);
  try {
    if (presence.provenMissing(name)) {
      report_.line("new name " + placeOf(name) + ": free");
      return;
    }
    report_.line("new name " + placeOf(name) + ": taken; a run leaves the packet as it is");
  } catch (const rt::RunError& failure) {
    report_.line("new name " + quoted(name) + ": " + errorText(failure.number()) +
                 "; a run leaves the packet as it is");
  }
  report_.endsWith(ExitCode::packetKeptName);
}

void SetUpCheck::filesToWrite() {
  struct File {
    std::string what;
    std::string name;
    bool fatal;  // a run cannot go on without it; the backup is the interpreter's copy
  };
  const File files[] = {{"rename script", "r.bat", true},
                        {"backup", "ftpext.old", false},
                        {"counter", run::counterPath(state_), true}};
  for (const File& file : files) {
    const std::string where = file.what + " " + placeOf(file.name);
    const host::DosStatus writable = dos_.mayWrite(file.name);
    if (writable.ok()) {
      report_.line(where + ": could be written");
    } else if (file.fatal) {
      report_.end(where + ": cannot be written (" + whyNotWritable(writable) +
                      "); a run ends in the fatal report",
                  ExitCode::fatal);
    } else {
      report_.line(where + ": cannot be written (" + whyNotWritable(writable) +
                   "); a run makes no backup");
      report_.endsWithUnlessSaid(ExitCode::backupNotMade);
    }
  }
}

}  // namespace

int checkSetUp(host::HostDos& dos, bool comspecChosen, std::FILE* out) {
  CheckReport report(out);
  SetUpCheck check(dos, report);
  try {
    check.drives();
    check.interpreter(comspecChosen);
    check.configuration();
    check.driveAndDirectory();
    check.lock();
    check.packet();
    check.counter();
    check.target();
    check.filesToWrite();
  } catch (const CheckEnds&) {
  }
  return report.finish();
}

}  // namespace app
