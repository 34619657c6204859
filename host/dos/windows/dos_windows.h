#pragma once
// DOS services over Windows directories: the drives of a DriveTable (drive_dos.h keeps what
// every host shares), DOS names found by Windows' own case-blind lookup, DOS handles on
// Windows file handles.
//
// What DOS sees of the host: only entries whose whole name is a valid 8.3 name in the PC
// character set (a name found through its generated short alias is no match), with their
// read-only, hidden, system and directory attributes. Handles count from 5, the first one DOS gives
// a program; the standard handles 0, 1 and 2 stay open on the host when closed through DOS, since
// the screen and keyboard still use them. A file that held something and is cut to nothing at its
// start (created over, or written anew) is replaced whole at its close: the new contents go to a
// file beside it, flushed, and moved over it, so that the name holds the old contents or the
// new, never half of them.
#include <windows.h>

#include <optional>
#include <string>

#include "host/common/windows/unique_handle.h"
#include "host/dos/drive_dos.h"
#include "host/dos/windows/write_bounds.h"

namespace host {

class DosWindows final : public DriveDos {
 public:
  explicit DosWindows(DriveTable drives);
  ~DosWindows() override;

  // Windows compares names without case itself: no two directories are one DOS name there.
  std::optional<std::string> startDirectoryMismatch() override { return std::nullopt; }
  // The packet opened for reading without FILE_SHARE_WRITE (packet_hold.cpp): refused while
  // another process has it open for writing, and while held it refuses their opens for
  // writing in turn; it shares deletion, so that the rename still goes.
  DosResult<bool> holdAgainstWriters(std::string_view path) override;
  void releaseWriteHold() override { writeHold_.reset(); }

  DosResult<Handle> createTemporary() override;

  void directConsoleOutput(std::string_view bytes) override;

 private:
  struct OpenFile : OpenHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;    // while replaced: the file of the new contents
    std::wstring path;                       // the host file
    HANDLE original = INVALID_HANDLE_VALUE;  // while replaced: the old file
    std::wstring replacementPath;            // while replaced: beside it, no DOS name
    // The error of a write that failed: a replacement that missed bytes is never committed.
    DWORD writeFailure = ERROR_SUCCESS;
  };

  DosResult<std::optional<std::string>> findEntry(const std::string& directory,
                                                  const dos_names::Component& name) override;
  bool listDirectory(const std::string& directory,
                     const std::function<void(const std::string&, const std::string&,
                                              const HostEntry&)>& visit) override;
  std::optional<HostEntry> entryAt(const std::string& path) override;
  bool isDirectoryEntry(const std::string& path) override;
  // The same volume and file index, under any name.
  std::optional<FileIdentity> programIdentity(const std::string& path) override;
  // NUL, AUX and the printer are Windows' own NUL; CON the console's buffers, or the
  // standard handles without a console.
  DosResult<Handle> openDevice(dos_names::Device device, Access access) override;
  DosResult<Handle> openEntry(const Place& where, Access access) override;
  DosResult<Handle> createOver(const Place& where, std::uint8_t attrs) override;
  DosResult<Handle> createEntry(const Place& where, const std::string& name,
                                std::uint8_t attrs) override;
  DosStatus removeEntry(const Place& where) override;
  DosStatus renameEntry(const Place& from, const Place& to, const std::string& name) override;
  DosStatus makeDirectoryEntry(const Place& where, const std::string& name) override;
  DosStatus removeDirectoryEntry(const Place& where) override;
  // Within the writable drives once links are followed (write_bounds.h).
  DosStatus mayChangeEntry(const Place& where) override;
  DosStatus mayMakeEntryIn(const Place& where) override;
  // The bounds and the read-only attribute; what the volume's access lists would say is only
  // learnt by opening, which a check does not.
  DosStatus mayWriteEntry(const Place& where) override;
  DosResult<std::uint64_t> freeBytes(const std::string& hostRoot) override;
  [[nodiscard]] bool isHostShell(std::string_view comspec) const override;

  OpenHandle* openHandle(Handle handle) override { return files_.find(handle); }
  // A copy of standard input reads, of standard output or error writes.
  [[nodiscard]] Access standardAccess(Handle handle) const override;
  DosResult<std::uint16_t> readHandle(Handle handle, std::span<std::uint8_t> into) override;
  // A file written is flushed at its close (written).
  DosResult<std::uint16_t> writeHandle(Handle handle, std::span<const std::uint8_t> from) override;
  DosStatus closeHandle(Handle handle) override;
  DosResult<std::uint32_t> seekHandle(Handle handle, std::int32_t offset,
                                      SeekOrigin origin) override;
  DosResult<Handle> duplicateOpenHandle(Handle handle, Access access) override;
  // The standard handle becomes an inheritable copy, so that a program started next gets it.
  DosStatus redirectStandardHandle(Handle source, Handle target) override;
  DosResult<std::uint16_t> deviceInformationOf(Handle handle) override;

  // The host handle of an open handle: a standard handle is the process's standard handle.
  [[nodiscard]] HANDLE hostHandle(Handle handle) const;
  // A write of nothing on `host`: the file (`file`, none for a standard handle) cut at its
  // position, and replaced whole when that is its start.
  DosResult<std::uint16_t> cutAtPosition(HANDLE host, OpenFile* file);
  DosResult<Handle> adopt(HANDLE handle, Access access, std::wstring path, bool created = false);
  // Where the file open as `handle` finally lies, when that is within the writable drives;
  // otherwise access denied, the handle closed (and the file it has just made deleted).
  DosResult<std::wstring> landingOf(HANDLE handle, bool madeHere = false);
  // Access denied, or the error that kept a path from being followed, for a change the
  // bounds refused.
  DosStatus failOutOfBounds(DWORD error, HostCall call);
  // A dangling link among the drives: the file it names is made, within the drives only.
  DosResult<Handle> createThroughLink(const std::wstring& link);
  // The file is cut to nothing at its start: replaced whole from here on when it held
  // anything, cut in place when no file can be made beside it.
  DosStatus cutToNothing(OpenFile& file);
  DosStatus closeWritten(OpenFile& file);
  // Closes a file written in place: flushed when it was written, and its directory too when
  // this handle made it, so that a copy is on disk before the counter is replaced.
  DosStatus closeFlushed(OpenFile& file);
  [[nodiscard]] bool isOpenHere(const BY_HANDLE_FILE_INFORMATION& file) const;

  DosStatus failWin32(DWORD error, HostCall call, const std::wstring& directory = {});

  HandleTable<OpenFile> files_;
  // The standard handles that forceDuplicateHandle() made, while they are the standard ones.
  HANDLE standardCopies_[3] = {nullptr, nullptr, nullptr};
  UniqueHandle writeHold_;
  WriteBounds bounds_{drives_};
};

// The entry of `directory` whose DOS name is `upper`, as it is spelled there; none when
// there is none. Exposed for the tests.
std::optional<std::wstring> findHostEntry(const std::wstring& directory, const std::string& upper);

}  // namespace host
