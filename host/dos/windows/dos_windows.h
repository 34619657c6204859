#pragma once
// DOS services over Windows directories: the drives of a DriveTable, DOS names found by
// Windows' own case-blind lookup, DOS handles on Windows file handles.
//
// What DOS sees of the host: only entries whose whole name is a valid 8.3 name in the PC
// character set (a name found through its generated short alias is no match), with their
// read-only, hidden, system and directory attributes. Find first / find next list the matches
// in name order, as on Linux. Handles count from 5, the first one DOS gives a program; the
// standard handles 0, 1 and 2 stay open on the host when closed through DOS, since the screen
// and keyboard still use them. A file that held something and is cut to nothing at its start
// (created over, or written anew) is replaced whole at its close: the new contents go to a
// file beside it, flushed, and moved over it, so that the name holds the old contents or the
// new, never half of them.
#include <windows.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "host/dos/dos.h"
#include "host/dos/dos_condition.h"
#include "host/dos/dos_names.h"
#include "host/dos/drive_table.h"
#include "host/dos/host_dos.h"
#include "host/dos/windows/directory_lock.h"

namespace host {

class DosWindows final : public HostDos {
 public:
  explicit DosWindows(DriveTable drives);
  ~DosWindows() override;

  DriveTable& drives() override { return drives_; }
  [[nodiscard]] const DriveTable& drives() const override { return drives_; }
  // A named mutex for the directory's identity (directory_lock.h).
  DosResult<bool> lockDirectoryOf(std::string_view path) override;
  void unlockDirectory() override { lock_.release(); }
  std::chrono::milliseconds lockWait() override { return lockWait_; }
  void setLockWait(std::chrono::milliseconds wait) override { lockWait_ = wait; }
  // Windows compares names without case itself: no two directories are one DOS name there.
  std::optional<std::string> startDirectoryMismatch() override { return std::nullopt; }

  DosVersion version() override { return {5, 0}; }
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
  DosResult<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekOrigin origin) override;
  DosResult<Handle> duplicateHandle(Handle handle) override;
  // The standard handles 0 to 2 only: those are what a child process inherits.
  DosStatus forceDuplicateHandle(Handle source, Handle target) override;
  DosResult<Handle> createTemporary() override;

  DosStatus execute(std::string_view program, std::string_view commandTail) override;
  // The very file Z:\COMMAND.COM is (the same volume and file index), under any name.
  bool isBundledInterpreter(std::string_view program) override;

  DosResult<std::uint16_t> deviceInformation(Handle handle) override;
  bool breakChecking() override { return breakChecking_; }
  void setBreakChecking(bool on) override { breakChecking_ = on; }
  void directConsoleOutput(std::string_view bytes) override;
  void flushKeyboard() override;
  std::uint8_t flushAndReadKey() override;

 private:
  struct OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;  // while replaced: the file of the new contents
    Access access = Access::read;
    std::wstring path;                       // the host file
    HANDLE original = INVALID_HANDLE_VALUE;  // while replaced: the old file
    std::wstring replacementPath;            // while replaced: beside it, no DOS name
  };

  // Where a path's last component lies on the host: its directory, and the entry that
  // matches it there (empty when there is none yet).
  struct Place {
    std::uint8_t drive = 0;
    std::wstring directory;
    dos_names::Component leaf;
    std::wstring hostName;

    [[nodiscard]] std::wstring full() const { return directory + L'\\' + hostName; }
  };

  DosResult<Place> locate(std::string_view path, bool wildcards = false);
  DosResult<std::wstring> walkDirectories(std::uint8_t drive,
                                          const std::vector<dos_names::Component>& components,
                                          std::size_t count);
  [[nodiscard]] std::optional<HANDLE> hostHandle(Handle handle) const;
  DosResult<Handle> adopt(HANDLE handle, Access access, std::wstring path);
  // The file is cut to nothing at its start: replaced whole from here on when it held
  // anything, cut in place when no file can be made beside it.
  DosStatus cutToNothing(OpenFile& file);
  DosStatus closeWritten(OpenFile& file);
  [[nodiscard]] bool isOpenHere(const BY_HANDLE_FILE_INFORMATION& file) const;
  // The identity of the file a DOS program path names; none when it names no file.
  std::optional<BY_HANDLE_FILE_INFORMATION> programFile(std::string_view program);

  DosStatus fail(DosError error, std::uint16_t extended = 0);
  DosStatus fail(const DosCondition& condition);
  DosStatus failWin32(DWORD error, HostCall call, const std::wstring& directory = {});
  template <typename T>
  DosResult<T> failed(DosStatus status) {
    return {T{}, status};
  }

  DriveTable drives_;
  std::map<Handle, OpenFile> files_;
  bool standardClosed_[3] = {false, false, false};
  std::uint16_t extendedError_ = 0;
  bool breakChecking_ = false;
  std::chrono::milliseconds lockWait_ = std::chrono::seconds(60);
  DirectoryLock lock_;
};

// The entry of `directory` whose DOS name is `upper`, as it is spelled there; none when
// there is none. Exposed for the tests.
std::optional<std::wstring> findHostEntry(const std::wstring& directory, const std::string& upper);

}  // namespace host
