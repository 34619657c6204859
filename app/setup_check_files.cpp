// The checks of the run's own files: the lock, the packet, the counter, the packet's new name
// and the files a run writes.
#include <chrono>
#include <optional>
#include <string>

#include "app/check_report.h"
#include "app/lock_file_presence.h"
#include "app/setup_check_steps.h"
#include "host/dos/run_lock_file.h"
#include "rt/bounded_retry.h"
#include "rt/file_presence.h"
#include "rt/packet_hold.h"
#include "rt/run_error.h"
#include "rt/text_channel.h"
#include "run/counter_advance.h"
#include "run/run_files.h"
#include "run/run_state.h"

namespace app {

using rt::ExitCode;

// A directory where no run has locked yet is settled by the first question alone. Otherwise the
// lock is really tried, and the answer goes straight to tellLockAnswer(), which has to let go of a
// lock that was taken.
void SetUpCheck::lock() {
  const std::string counter = run::counterPath(state_);
  if (lockFileStillToMake(counter)) {
    return;
  }
  tellLockAnswer(tryLockAsRun(counter));
}

// The lock file is made by the first run that locks: a check that made it would change the
// tree, so a directory without one is only asked whether it could hold it.
bool SetUpCheck::lockFileStillToMake(const std::string& counter) {
  const auto counterFile = dos_.hostPath(counter);
  // A counter path with no host path is not judged here: false sends lock() on to the real try,
  // whose outcome then tells what is wrong. An existing lock file takes the same way.
  if (!counterFile.ok() || lockFileExists(counterFile.value)) {
    return false;
  }
  // A value is the reason the file cannot be made; an empty result lets the check go on. end()
  // must not return, or the line below would call the same lock free.
  if (const auto why = lockFileCannotBeMade(counterFile.value)) {
    report_.end("lock: " + std::string(host::runLockFileName) + " cannot be made beside " +
                    counterFile.value + " (" + *why + "); a run does nothing",
                ExitCode::cannotStart);
  }
  report_.line("lock: free (no run has locked here yet; the first run makes " +
               std::string(host::runLockFileName) + ")");
  // True keeps lock() from trying, since the answer has already been told.
  return true;
}

// Tried as a run tries, for as long as a run waits.
host::RunLockTry SetUpCheck::tryLockAsRun(const std::string& counter) {
  std::optional<host::RunLockTry> answer;
  try {
    // The callback returns false only while another run holds the directory, which asks for one
    // more try. Every other outcome, a refusal included, is kept in answer and stops the waiting
    // at once. When the time is up, the retry throws and the catch below ends the check.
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
    // The cast drops fractions of a second, so a wait of 2500 ms would be told as 2 s.
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(dos_.lockWait());
    report_.end("lock: another run held the counter's directory for the whole wait (" +
                    std::to_string(waited.count()) + " s, BRIXSEL_LOCK_WAIT); a run does nothing",
                ExitCode::directoryBusy);
  }
  // Reached only after the callback has filled answer, because the catch ends the check. A taken
  // lock is still held at this point.
  return std::move(*answer);
}

// Only a refusal ends the check here; the other outcomes are told in a line and the checks go on.
void SetUpCheck::tellLockAnswer(const host::RunLockTry& answer) {
  switch (answer.outcome) {
    case host::RunLockTry::Outcome::taken:
      // Let go before anything is reported, so that the check does not keep a real run waiting.
      dos_.unlockDirectory();
      report_.line("lock: free (taken and let go at once)");
      return;
    case host::RunLockTry::Outcome::notWanted:
      report_.line("lock: turned off (BRIXSEL_LOCK=none); a run goes on unlocked");
      return;
    // tryLockAsRun() never hands on heldElsewhere, as it tries again on that outcome; the case is
    // here so that the switch covers it.
    case host::RunLockTry::Outcome::unreachable:
    case host::RunLockTry::Outcome::heldElsewhere:
      report_.line("lock: the counter's directory cannot be reached; a run stops there");
      return;
    case host::RunLockTry::Outcome::refused:
      report_.end("lock: " + answer.directory + " cannot be locked (" + answer.reason +
                      "); a run does nothing",
                  ExitCode::cannotStart);
  }
}

// Opens the packet for reading to prove it is there, closes it, then waits until no other process
// is writing it. With packet id ABC the file is uABC. The name stays in state_.currentFile for the
// hold further down.
void SetUpCheck::packet() {
  state_.currentFile = "u" + state_.packetId;
  const std::string where = "packet " + placeOf(state_.currentFile);
  try {
    channels_.openChannel(state_.currentFile, run::kRunChannel, rt::defaultRecordLength,
                          rt::channel_mode::read);
    channels_.closeChannels({run::kRunChannel});
  } catch (const rt::RunError& failure) {
    // Does not return, so the hold below is tried only on a packet that could be opened.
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
  // Nothing stays held after this check: the hold was only needed to learn that the upload is
  // complete.
  hold.release();
}

// Leaves the old counter text in oldText_, which target() needs to build the packet's new name, so
// this check has to come first. The line is told only if the text can be read, or assumed to be
// 000, and can be advanced.
void SetUpCheck::counter() {
  state_.currentFile = run::counterPath(state_);
  const std::string where = "counter " + placeOf(state_.currentFile);
  readCounter(where);
  // Must be set before advancedCounter(), which reads oldText_ and not the run state.
  oldText_ = state_.extText;
  const std::string newText = advancedCounter(where);
  const std::string packetName = "u" + state_.packetId;
  report_.line("packet " + placeOf(packetName) + " -> " + packetName + "." + oldText_ +
               ", counter " + oldText_ + " -> " + newText +
               (counterMissing_ ? " (the counter is missing: a run creates it holding 000)" : ""));
}

// Puts the counter's first line into state_.extText. Only "file not found" gets past the inner
// test, because endOnError() does not return; that one case is handed to counterWouldBeMade(),
// which supplies the text or ends the check.
void SetUpCheck::readCounter(const std::string& where) {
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
    counterWouldBeMade(where);
  }
}

// A counter not found: the recovery rules create it holding 000 and read it again.
void SetUpCheck::counterWouldBeMade(const std::string& where) {
  rt::FilePresence presence(dos_);
  // The failed open alone does not prove that the file is absent, so this is asked separately
  // before the counter is called missing.
  if (!presence.provenMissing(state_.currentFile)) {
    // Out of handles, say: the rules would make it anew, and the same shortage stops them.
    report_.end(where +
                    ": there, but it cannot be opened; a run takes it for missing, tries to "
                    "make it anew holding 000, and ends in the fatal report",
                ExitCode::fatal);
  }
  // The file is known to be absent by now, so this asks whether it could be created, without
  // creating it.
  const host::DosStatus creatable = dos_.mayWrite(state_.currentFile);
  if (!creatable.ok()) {
    report_.end(where + ": missing, and a run cannot create it (" + whyNotWritable(creatable) +
                    "); a run ends in the fatal report",
                ExitCode::fatal);
  }
  // From here the checks go on as if the new counter had been read back: 000 becomes the old text,
  // and the flag makes counter() add its note. Nothing is written.
  counterMissing_ = true;
  state_.extText = "000";
}

// Two tests in a run's order. A text that cannot be an extension stops a run before the rename,
// while one that cannot advance stops it only after the packet has been renamed, which is why the
// two messages differ.
std::string SetUpCheck::advancedCounter(const std::string& where) {
  try {
    run::refuseTextThatIsNoExtension(oldText_);
  } catch (const rt::RunError& failure) {
    report_.end(where + ": the counter text " + quoted(oldText_) + " is no extension, " +
                    errorText(failure.number()) + "; a run ends in the fatal report",
                ExitCode::fatal);
  }
  // Reports failure through an error number instead of throwing; 0 means that newText can be used.
  const run::CounterAdvance advanced = run::advanceCounterText(dos_, oldText_);
  if (advanced.error != 0) {
    report_.end(where + ": the counter text " + quoted(oldText_) + " cannot advance, " +
                    errorText(advanced.error) +
                    "; a run renames the packet, then ends in the fatal report",
                ExitCode::fatal);
  }
  return advanced.newText;
}

// Needs oldText_ from counter(). With packet id ABC and old text 041 it asks for uABC.041, the old
// text and not the advanced one.
void SetUpCheck::target() {
  const std::string name = "u" + state_.packetId + "." + oldText_;
  rt::FilePresence presence(dos_);
  try {
    // Only a proven absence counts as free. A name that exists and a question that fails both lead
    // to the exit code at the end.
    if (presence.provenMissing(name)) {
      report_.line("new name " + placeOf(name) + ": free");
      return;
    }
    report_.line("new name " + placeOf(name) + ": taken; a run leaves the packet as it is");
  } catch (const rt::RunError& failure) {
    report_.line("new name " + quoted(name) + ": " + errorText(failure.number()) +
                 "; a run leaves the packet as it is");
  }
  // Not reached for a free name. The code is noted without ending the check, so the files to write
  // can still be looked at.
  report_.endsWith(ExitCode::packetKeptName);
}

// Asks about each file in turn without opening it for writing. The first fatal file that cannot be
// written ends the check, so the rows after it are not told.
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
      // The loop goes on after this, so a missing backup does not hide a counter that cannot be
      // written.
      report_.endsWithUnlessSaid(ExitCode::backupNotMade);
    }
  }
}

}  // namespace app
