#pragma once
// DOS services over Linux directories: the drives of a DriveTable, DOS names found among host
// entries case-insensitively (directory_index.h), DOS handles on host file descriptors.
//
// What DOS attributes are on the host: read-only is a file without any write permission bit;
// directory is a directory; nothing is hidden or system (host names starting with a dot are
// no DOS names and so are never seen), and there are no volume labels. Find first / find next
// list the matches in name order, the same on every file system. The standard handles 0, 1
// and 2 stay open on the host when closed through DOS, since the screen and keyboard still
// use them; other handles are the host's file descriptors.
//
// What is written is on disk once its handle is closed, as DOS's close wrote its buffers and
// directory entry out: a file written through a handle is flushed, and so is the directory of
// a file that a handle created and wrote. A file cut to nothing and written anew is replaced whole
// (file_replacement.h), so that a power cut leaves its old contents or its new ones, never neither.
//
// Nothing is created, cut, written, renamed or deleted through a symbolic link (of the name or
// of a directory on its way) that leads outside every drive that may be written: such a name
// is access denied. Reading follows links anywhere.
//
// The devices NUL, CON, PRN, LPT1, AUX and COM1 are in every directory that exists, with any
// extension, and a host entry of such a name is never seen: NUL, AUX and COM1 take everything
// and give nothing (there is no serial port), CON is the terminal (standard input and output
// without one), PRN and LPT1 the printer of BRIXSEL_LPT1.
#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/dos/dos.h"
#include "host/dos/dos_path.h"
#include "host/dos/drive_table.h"
#include "host/dos/host_dos.h"
#include "host/dos/posix/directory_index.h"
#include "host/dos/posix/errno_map.h"
#include "host/dos/posix/file_replacement.h"
#include "host/dos/posix/write_target.h"
#include "host/printer/printer.h"

namespace host {

class DosPosix final : public HostDos {
 public:
  explicit DosPosix(DriveTable drives);
  ~DosPosix() override;

  // The drives, their current directories and the current drive, as the services keep them.
  DriveTable& drives() override { return drives_; }
  [[nodiscard]] const DriveTable& drives() const override { return drives_; }

  DosVersion version() override { return {5, 0}; }
  // The extended error of the last call that failed; calls that succeed leave it alone.
  std::uint16_t extendedError() override { return extendedError_; }
  std::vector<std::string> environment() override;

  DosResult<Handle> open(std::string_view path, Access access) override;
  DosResult<Handle> create(std::string_view path, std::uint8_t attrs) override;
  DosResult<std::uint16_t> read(Handle handle, std::span<std::uint8_t> into) override;
  DosResult<std::uint16_t> write(Handle handle, std::span<const std::uint8_t> from) override;
  DosStatus close(Handle handle) override;
  DosStatus remove(std::string_view path) override;
  DosStatus rename(std::string_view from, std::string_view to) override;
  DosResult<std::uint8_t> attributes(std::string_view path) override;
  DosStatus makeDirectory(std::string_view path) override;
  DosStatus removeDirectory(std::string_view path) override;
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
  // Compared by device and inode, on the file a link finally names.
  bool isBundledInterpreter(std::string_view program) override;

  // The lock is flock(2) on the directory itself, so that it needs no file of its own, is
  // shared by every name of the directory, and goes with the process however it ends.
  DosResult<bool> lockDirectoryOf(std::string_view path) override;
  void unlockDirectory() override;
  std::chrono::milliseconds lockWait() override { return lockWait_; }
  void setLockWait(std::chrono::milliseconds wait) override { lockWait_ = wait; }
  std::optional<std::string> startDirectoryMismatch() override;
  DosResult<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekOrigin origin) override;
  DosResult<Handle> duplicateHandle(Handle handle) override;
  // The standard handles 0 to 2 only: those are what a child process inherits.
  DosStatus forceDuplicateHandle(Handle source, Handle target) override;
  DosResult<Handle> createTemporary() override;

  DosResult<std::uint16_t> deviceInformation(Handle handle) override;
  bool breakChecking() override { return breakChecking_; }
  void setBreakChecking(bool on) override { breakChecking_ = on; }
  void directConsoleOutput(std::string_view bytes) override;
  void flushKeyboard() override;
  std::uint8_t flushAndReadKey() override;

  // The host directory that the lookups find for the DOS directory `path`; a directory whose
  // name has a twin differing only in case may not be the one meant.
  DosResult<std::string> hostDirectory(std::string_view path);

  // How many times a directory was read whole, for measurements.
  [[nodiscard]] std::uint64_t directoryScans() const { return index_.scans(); }

 private:
  struct OpenFile {
    int fd = -1;  // the host file, or while it is replaced the file of its new contents
    Access access = Access::read;
    // A handle that may write: where its file lies once links are followed.
    WriteTarget target;
    int original = -1;  // while replaced: the old file, which keeps the handle's number
    std::optional<Replacement> replacement;
    bool created = false;  // this handle made the entry, so the directory is flushed at close
    bool written = false;
    bool printer = false;  // PRN, LPT1: what is written goes to the printer
  };

  // Where a path's last component lies on the host: its directory, and the entry that
  // matches it there (empty when there is none yet).
  struct Place {
    std::uint8_t drive = 0;
    std::string directory;
    dos_names::Component leaf;
    std::string hostName;
    std::optional<dos_names::Device> device;  // the leaf names a device

    [[nodiscard]] std::string full() const { return directory + '/' + hostName; }
  };

  // The directory holding the path's last component, which must name something (not the
  // root). `wildcards` allows "*" and "?" in it.
  DosResult<Place> locate(std::string_view path, bool wildcards = false);
  DosResult<std::string> walkDirectories(std::uint8_t drive,
                                         const std::vector<dos_names::Component>& components,
                                         std::size_t count);
  // The host file of a program that execute() would start; none when it names none.
  std::optional<struct stat> programFile(std::string_view program);
  // The host file execute() and executeProgram() start, or the DOS error they fail with.
  DosResult<std::string> startableFile(std::string_view program);
  std::optional<int> descriptor(Handle handle) const;
  DosResult<Handle> adopt(int fd, Access access, WriteTarget target = {}, bool created = false);
  // Where a write through the existing entry of `where` lands; access denied outside the drives.
  DosResult<WriteTarget> writeTargetOf(const Place& where);
  // `where`'s directory once resolved, when a new entry may be made there.
  DosResult<std::string> directoryForNewEntry(const Place& where);
  // Whether the entry of `where` itself (not what a link leads to) may be removed or renamed.
  DosStatus mayChangeEntry(const Place& where);
  const std::vector<std::string>& writableRoots();
  // The file of `handle` is cut to nothing at its start: replaced whole from here on when it
  // held anything, cut in place when it cannot be replaced.
  DosStatus cutToNothing(OpenFile& file);
  DosStatus closeWritten(OpenFile& file);
  DosResult<Handle> openDevice(dos_names::Device device, Access access);
  [[nodiscard]] Access accessOf(Handle handle) const;
  // Whether one of the handles opened here is on that host file.
  [[nodiscard]] bool isOpenHere(const struct stat& file) const;

  // Failing calls go through these: they remember the extended error for 59h.
  DosStatus fail(DosError error, std::uint16_t extended = 0);
  DosStatus fail(const DosCondition& condition);
  // `directory`, when given, is where a missing entry was looked for.
  DosStatus failErrno(int hostErrno, HostCall call, const std::string& directory = {});
  template <typename T>
  DosResult<T> failed(DosStatus status) {
    return {T{}, status};
  }

  DriveTable drives_;
  DirectoryIndex index_;
  std::map<Handle, OpenFile> files_;
  std::optional<std::vector<std::string>> writableRoots_;
  int lockFd_ = -1;
  std::chrono::milliseconds lockWait_ = std::chrono::seconds(60);
  std::unique_ptr<Printer> printer_;  // opened at the first text sent to PRN or LPT1
  bool standardClosed_[3] = {false, false, false};
  std::uint16_t extendedError_ = 0;
  bool breakChecking_ = false;
  // The host file of Z:\COMMAND.COM once asked for (none inside when there is none).
  std::optional<std::optional<struct stat>> bundledInterpreter_;
  std::uint8_t returnCode_ = 0;
};

}  // namespace host
