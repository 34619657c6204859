#pragma once
// The DOS services over the drives of a DriveTable that are the same on every host: DOS paths
// walked down to host entries, the devices of every directory, find first / find next, the
// checks DOS makes before a file or directory is made, changed or removed, the current
// drive and directories, programs started by DOS path, and the checks of every handle call. A
// host backend (DosPosix, DosWindows) adds what differs: how a DOS name is matched among a
// directory's entries, how a directory is listed, what an entry is, and the host calls that
// open, make, remove, read and write.
//
// Host paths are kept as the host's bytes (UTF-8 on Windows), joined by hostSeparator().
//
// The devices NUL, CON, PRN, LPT1, AUX and COM1 are in every directory that exists, with any
// extension, and a host entry of such a name is never seen: NUL, AUX and COM1 take everything
// and give nothing (there is no serial port), CON is the console (standard input and output
// without one), PRN and LPT1 the printer of BRIXSEL_LPT1.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"
#include "host/dos/dos_condition.h"
#include "host/dos/dos_names.h"
#include "host/dos/dos_path.h"
#include "host/dos/drive_table.h"
#include "host/dos/handle_table.h"
#include "host/dos/host_dos.h"
#include "host/dos/program_runner.h"
#include "host/dos/run_lock_file.h"
#include "host/printer/printer.h"

namespace host {

// What DOS sees of a host entry, with links followed.
struct HostEntry {
  std::uint8_t attributes = attribute::normal;  // directory, read-only, hidden, system
  std::uint32_t size = 0;
  WrittenTime written;

  [[nodiscard]] bool isDirectory() const { return (attributes & attribute::directory) != 0; }
  [[nodiscard]] bool isReadOnly() const { return (attributes & attribute::readOnly) != 0; }
};

// One file however it is named: its volume and its number there.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;

  bool operator==(const FileIdentity&) const = default;
};

// DOS packs a time stamp into two words and knows no year before 1980 or after 2107. The
// fields are local time, as calendars count them (month and day from 1).
std::pair<std::uint16_t, std::uint16_t> packDosTimestamp(int year, int month, int day, int hour,
                                                         int minute, int second);
// A host's own time stamp (WrittenTime) packed in local time; each host has its own.
std::pair<std::uint16_t, std::uint16_t> packHostTime(std::int64_t hostTime);

class DriveDos : public HostDos {
 public:
  // Taken as an rvalue: the table of 26 drives is moved on from its backend, not once more.
  explicit DriveDos(DriveTable&& drives);

  // How execute() and executeProgram() start programs; without it they are an invalid
  // function, as for services that start none (openHostDos() always hands it over).
  void startProgramsWith(ProgramRunner& programs) { programs_ = &programs; }

  DriveTable& drives() override { return drives_; }
  [[nodiscard]] const DriveTable& drives() const override { return drives_; }
  std::chrono::milliseconds lockWait() override { return lockWait_; }
  void setLockWait(std::chrono::milliseconds wait) override { lockWait_ = wait; }
  void setRunLockWanted(bool wanted) override { lockWanted_ = wanted; }
  // The run lock of the directory that holds `path` (run_lock_file.h).
  RunLockTry lockDirectoryOf(std::string_view path) override;
  void unlockDirectory() override { lock_.release(); }
  void writeHostMessage(std::string_view line) override;

  DosVersion version() override { return {5, 0}; }
  // The extended error of the last call that failed; calls that succeed leave it alone.
  std::uint16_t extendedError() override { return extendedError_; }
  // The process's environment, with COMSPEC naming the bundled interpreter unless it names
  // another DOS program. Made at the first call and kept: nothing changes the process's
  // environment once a Dos is open (the session channel's variable is taken before).
  const std::vector<std::string>& environment() override;

  DosResult<Handle> open(std::string_view path, Access access) override;
  void keepForNextOpen(std::string_view path, Handle handle) override;
  DosResult<Handle> create(std::string_view path, std::uint8_t attrs) override;
  // The handle calls check the handle here (known, open for what is asked, the printer's)
  // and leave only the host's own calls to the backend.
  DosResult<std::uint16_t> read(Handle handle, std::span<std::uint8_t> into) final;
  DosResult<std::uint16_t> write(Handle handle, std::span<const std::uint8_t> from) final;
  DosStatus close(Handle handle) final;
  DosResult<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekOrigin origin) final;
  DosResult<Handle> duplicateHandle(Handle handle) final;
  // The standard handles 0 to 2 only: those are what a child process inherits.
  DosStatus forceDuplicateHandle(Handle source, Handle target) final;
  DosResult<std::uint16_t> deviceInformation(Handle handle) final;
  bool isConsole(Handle handle) final;
  DosStatus remove(std::string_view path) override;
  DosStatus rename(std::string_view from, std::string_view to) override;
  DosResult<std::uint8_t> attributes(std::string_view path) override;
  DosStatus makeDirectory(std::string_view path) override;
  DosStatus removeDirectory(std::string_view path) override;
  // Matches in name order: directory order differs between file systems.
  DosResult<FindEntry> findFirst(std::string_view pattern, std::uint8_t attrs,
                                 FindState& state) override;
  DosResult<FindEntry> findNext(FindState& state) override;

  std::uint8_t currentDrive() override { return drives_.currentDrive(); }
  DosStatus selectDrive(std::uint8_t drive) override;
  DosResult<std::string> currentDirectory(std::uint8_t drive) override;
  DosStatus changeDirectory(std::string_view path) override;
  DosResult<std::uint64_t> freeSpace(std::uint8_t drive) override;

  DosStatus execute(std::string_view program, std::string_view commandTail) override;
  DosStatus executeProgram(std::string_view program, std::string_view commandTail,
                           const std::vector<std::string>& environment) override;
  std::uint8_t returnCode() override { return returnCode_; }
  bool lastProgramStopped() override { return lastProgramStopped_; }
  // The very file Z:\COMMAND.COM is, by whatever path or link it is reached.
  bool isBundledInterpreter(std::string_view program) override;

  bool breakChecking() override { return breakChecking_; }
  void setBreakChecking(bool on) override { breakChecking_ = on; }
  void flushKeyboard() override;
  std::uint8_t flushAndReadKey() override;

  // The host directory that the lookups find for the DOS directory `path`.
  DosResult<std::string> hostDirectory(std::string_view path) override;
  DosResult<std::string> hostPath(std::string_view path) override;
  DosStatus mayWrite(std::string_view path) override;

 protected:
  // The run lock, for a backend that opens its directory its own way.
  RunLockFile& runLockFile() { return lock_; }
  // Whether runs take the lock (off only by the setting).
  [[nodiscard]] bool runLockWanted() const { return lockWanted_; }
  // Where a path's last component lies on the host: its directory, and the entry that
  // matches it there (empty when there is none yet).
  struct Place {
    std::uint8_t drive = 0;
    std::string directory;
    dos_names::Component leaf;
    std::string hostName;
    std::optional<dos_names::Device> device;  // the leaf names a device

    [[nodiscard]] std::string full() const { return inDirectory(hostName); }
    [[nodiscard]] std::string inDirectory(const std::string& name) const;
  };

  // ---- What each host gives. Failures are reported through fail(), as DOS calls are.

  // The entry of `directory` that the DOS name matches, spelled as it is there; none when
  // there is none. Fails when the directory cannot tell (it cannot be searched).
  virtual DosResult<std::optional<std::string>> findEntry(const std::string& directory,
                                                          const dos_names::Component& name) = 0;
  // Calls `visit(dosName, hostName, entry)` for each entry of `directory` with a valid DOS
  // name, each DOS name once; entries that lead nowhere are left out. False when the
  // directory cannot be listed.
  virtual bool listDirectory(const std::string& directory,
                             const std::function<void(const std::string&, const std::string&,
                                                      const HostEntry&)>& visit) = 0;
  // The entry at `path`, links followed; none when there is nothing there.
  virtual std::optional<HostEntry> entryAt(const std::string& path) = 0;
  // Whether the entry at `path`, links followed, is a directory. A host whose findEntry() has
  // just seen that entry may know without asking again.
  virtual bool isDirectoryAt(const std::string& path) {
    const auto entry = entryAt(path);
    return entry && entry->isDirectory();
  }
  // Whether the entry at `path` itself (a link not followed) is a directory.
  virtual bool isDirectoryEntry(const std::string& path) = 0;
  // The file a program path leads to, when it is a file that could be started.
  virtual std::optional<FileIdentity> programIdentity(const std::string& path) = 0;

  virtual DosResult<Handle> openDevice(dos_names::Device device, Access access) = 0;
  // The existing entry of `where`, on a drive that may be written when `access` writes.
  virtual DosResult<Handle> openEntry(const Place& where, Access access) = 0;
  // The existing entry of `where`, cut to nothing.
  virtual DosResult<Handle> createOver(const Place& where, std::uint8_t attrs) = 0;
  // A new file `name` in the directory of `where`.
  virtual DosResult<Handle> createEntry(const Place& where, const std::string& name,
                                        std::uint8_t attrs) = 0;
  virtual DosStatus removeEntry(const Place& where) = 0;
  virtual DosStatus renameEntry(const Place& from, const Place& to, const std::string& name) = 0;
  virtual DosStatus makeDirectoryEntry(const Place& where, const std::string& name) = 0;
  virtual DosStatus removeDirectoryEntry(const Place& where) = 0;
  virtual DosResult<std::uint64_t> freeBytes(const std::string& hostRoot) = 0;
  // What DOS keeps of `handle`, from the backend's table (handle_table.h); none for a standard
  // handle the host keeps open itself, and for a handle that is not open.
  virtual OpenHandle* openHandle(Handle handle) = 0;
  // The access a copy of the standard handle `handle` gets.
  [[nodiscard]] virtual Access standardAccess(Handle handle) const {
    static_cast<void>(handle);
    return Access::readWrite;
  }
  // The handle calls on the host, for a handle that is known (a standard one not closed, or
  // one of openHandle()) and may make the call; no more bytes move than one DOS call moves.
  virtual DosResult<std::uint16_t> readHandle(Handle handle, std::span<std::uint8_t> into) = 0;
  // Not the printer's: what is written to it goes to print().
  virtual DosResult<std::uint16_t> writeHandle(Handle handle,
                                               std::span<const std::uint8_t> from) = 0;
  // A handle of openHandle(), closed and no longer open.
  virtual DosStatus closeHandle(Handle handle) = 0;
  virtual DosResult<std::uint32_t> seekHandle(Handle handle, std::int32_t offset,
                                              SeekOrigin origin) = 0;
  // A new handle on what `handle` is open on, with `access`.
  virtual DosResult<Handle> duplicateOpenHandle(Handle handle, Access access) = 0;
  // The standard handle `target` made a second handle on what `source` is open on.
  virtual DosStatus redirectStandardHandle(Handle source, Handle target) = 0;
  virtual DosResult<std::uint16_t> deviceInformationOf(Handle handle) = 0;
  // Of an open handle: what deviceInformationOf's bits say of the console.
  virtual bool isConsoleOf(Handle handle) { return Dos::isConsole(handle); }
  // Starts the program file at `hostPath` and waits for it.
  virtual DosStatus runHostProgram(const std::string& hostPath, std::string_view commandTail);
  // A program is about to run: what it changes, it changes as another process would.
  virtual void programStarting() {}

  // Whether the entry of `where` itself (not what a link leads to) may be removed or renamed.
  virtual DosStatus mayChangeEntry(const Place& where) {
    static_cast<void>(where);
    return {};
  }
  // Whether a new entry may be made in the directory of `where` by rename or mkdir (a backend's
  // createEntry checks that itself).
  virtual DosStatus mayMakeEntryIn(const Place& where) {
    static_cast<void>(where);
    return {};
  }
  // The run now works in the directory of `counter`, its lock held (or the lock turned off):
  // what the backend holds to from then on.
  virtual void enteredRunDirectory(const Place& counter) { static_cast<void>(counter); }
  // Whether the file of `where` (an existing entry, or a new one when hostName is empty) could
  // be written whole, asked of the host without changing anything.
  virtual DosStatus mayWriteEntry(const Place& where) = 0;
  // Whether a COMSPEC value names the host's own shell, which is no DOS program.
  [[nodiscard]] virtual bool isHostShell(std::string_view comspec) const {
    static_cast<void>(comspec);
    return false;
  }

  // ---- Shared helpers for the backends.

  // The directory holding the path's last component, which must name something (not the
  // root). `wildcards` allows "*" and "?" in it.
  DosResult<Place> locate(std::string_view path, bool wildcards = false);
  // locate() of the path just parsed into parsed_ (parseDosPathInto), for a caller that looked
  // at its components first.
  DosResult<Place> locateParsed();
  // The host file execute() starts, or the DOS error it fails with.
  DosResult<std::string> startableFile(std::string_view program);
  // The device `device` opened through openDevice(), marked as the printer's when it is.
  DosResult<Handle> openDeviceHandle(dos_names::Device device, Access access);
  // Sends what is written to PRN or LPT1 on to the printer, opened at the first text.
  std::uint16_t print(std::span<const std::uint8_t> bytes);
  // 3Eh on a standard handle, which stays open on the host: the screen and keyboard still use
  // it.
  DosStatus closeStandard(Handle handle);
  // What a write that wrote `written` bytes reports when the host stopped it with `stopped`
  // (none when all went): a full disk is no error, only a short write, as DOS writes.
  DosResult<std::uint16_t> writeOutcome(std::uint16_t written,
                                        const std::optional<DosCondition>& stopped);

  // Failing calls go through these: they remember the extended error for 59h.
  DosStatus fail(DosError error, std::uint16_t extended = 0);
  DosStatus fail(const DosCondition& condition);
  // Access denied to a file that a handle here is open on under another name, with the
  // extended error of a sharing violation.
  DosStatus failOpenHere();
  template <typename T>
  DosResult<T> failed(DosStatus status) {
    return {T{}, status};
  }
  // The drive a call's drive number means: 0 = current drive, 1 = A:.
  [[nodiscard]] std::uint8_t driveOf(std::uint8_t drive) const;

  DriveTable drives_;
  bool standardClosed_[3] = {false, false, false};

 private:
  // What a search for `where` with the attributes `attrs` finds: the one entry or device it
  // names, or the entries its pattern matches.
  DosStatus gatherMatches(const Place& where, std::uint8_t attrs, std::vector<FindEntry>& matches);
  // Whether `handle` is open: a standard handle not closed, or one of openHandle().
  bool isOpen(Handle handle);

  DosResult<std::string> walkDirectories(std::uint8_t drive,
                                         const std::vector<dos_names::Component>& components,
                                         std::size_t count);
  // The kept handle when this open is the one it was kept for (keepForNextOpen); any other
  // open closes it.
  std::optional<Handle> takeKeptOpen(std::string_view path, Access access);
  // The full DOS name a path gives now; empty when it gives none.
  std::string fullNameOf(std::string_view path);
  // What a program path leads to, without changing what 59h reports.
  std::optional<FileIdentity> programFile(std::string_view program);
  // environment() made anew from the process's.
  [[nodiscard]] std::vector<std::string> dosEnvironment() const;

  std::uint16_t extendedError_ = 0;
  // The path locate() parsed last, kept for its room (locate() is never entered twice at once).
  DosPath parsed_;
  std::optional<std::vector<std::string>> environment_;
  bool breakChecking_ = false;
  std::chrono::milliseconds lockWait_ = std::chrono::seconds(60);
  bool lockWanted_ = true;
  RunLockFile lock_;
  std::unique_ptr<Printer> printer_;
  ProgramRunner* programs_ = nullptr;
  std::uint8_t returnCode_ = 0;
  bool lastProgramStopped_ = false;
  // A handle kept for the next open of its full DOS name.
  struct KeptOpen {
    std::string fullName;
    Handle handle;
  };
  std::optional<KeptOpen> keptOpen_;
  // The file of Z:\COMMAND.COM once asked for (none inside when there is none).
  std::optional<std::optional<FileIdentity>> bundledInterpreter_;
  // Whether a name on Z: (its full DOS name) is the bundled interpreter, once asked.
  std::map<std::string, bool> systemDriveAnswers_;
};

}  // namespace host
