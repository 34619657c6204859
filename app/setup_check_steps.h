#pragma once
// The checks of brixsel --check, one member for each thing a run meets in its order; the
// first ones (drives, interpreter, configuration, places) in setup_check.cpp, the run's files
// (lock, packet, counter, new name, files to write) in setup_check_files.cpp.
#include <string>
#include <string_view>

#include "app/check_report.h"
#include "host/dos/host_dos.h"
#include "host/dos/run_lock_file.h"
#include "rt/run_error.h"
#include "rt/text_channel.h"
#include "run/run_state.h"

namespace app {

// The text between double quotes.
std::string quoted(std::string_view text);
// Why DOS refused to let a file be written, in the sysop's words.
std::string whyNotWritable(const host::DosStatus& status);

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

  // The lock file is still to be made: said, or the check ends if it cannot be.
  bool lockFileStillToMake(const std::string& counter);
  host::RunLockTry tryLockAsRun(const std::string& counter);
  void tellLockAnswer(const host::RunLockTry& answer);
  void readCounter(const std::string& where);
  void counterWouldBeMade(const std::string& where);
  // The counter text after the old one, or the check ends as the run would.
  std::string advancedCounter(const std::string& where);

  host::HostDos& dos_;
  CheckReport& report_;
  rt::TextChannel channels_;
  run::RunState state_;
  std::string oldText_;
  bool counterMissing_ = false;
  bool comspecChosen_ = false;
};

}  // namespace app
