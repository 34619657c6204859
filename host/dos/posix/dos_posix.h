#pragma once
// DOS services over Linux directories: the drives of a DriveTable (drive_dos.h keeps what every
// host shares), DOS names found among host entries case-insensitively (directory_index.h), DOS
// handles on host file descriptors.
//
// What DOS attributes are on the host: read-only is a file without any write permission bit;
// directory is a directory; nothing is hidden or system (host names starting with a dot are
// no DOS names and so are never seen), and there are no volume labels. The standard handles
// 0, 1 and 2 stay open on the host when closed through DOS, since the screen and keyboard
// still use them; other handles are the host's file descriptors.
//
// What is written is on disk once its handle is closed, as DOS's close wrote its buffers and
// directory entry out: a file written through a handle is flushed, and so is the directory of
// a file that a handle created and wrote. A file cut to nothing and written anew is replaced whole
// (file_replacement.h), so that a power cut leaves its old contents or its new ones, never neither.
// With deferFlushes(), the flush of a file written and closed waits (waiting_flushes.h) until
// another file's contents are replaced or cut, or the services end; a file that held data and
// is rewritten in place is still flushed at its close.
//
// Every name is resolved from a descriptor of its drive's directory (beneath.h), so that no
// race can lead a call outside the drives. Nothing is created, cut, written, renamed or deleted
// through a symbolic link (of the name or of a directory on its way) that leads outside every
// drive that may be written, and nothing is read, listed or looked at through one that leads
// outside every drive: such a name is access denied. Links within the drives, and between them,
// work. Programs are the exception: the system drive's COMMAND.COM is a link to the installed
// interpreter, so a program is started, and known, wherever its links lead.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "host/dos/drive_dos.h"
#include "host/dos/posix/beneath.h"
#include "host/dos/posix/directory_index.h"
#include "host/dos/posix/errno_map.h"
#include "host/dos/posix/file_replacement.h"
#include "host/dos/posix/waiting_flushes.h"
#include "host/dos/posix/writer_hold.h"

namespace host {

class DosPosix final : public DriveDos {
 public:
  explicit DosPosix(DriveTable drives);
  ~DosPosix() override;

  // Each with one descriptor of the directory it works in, resolved once for its checks and
  // its change (Beneath::Call).
  RunLockTry lockDirectoryOf(std::string_view path) override;
  DosStatus remove(std::string_view path) override;
  DosStatus rename(std::string_view from, std::string_view to) override;

  // A read lease on the file (writer_hold.h); packet_hold.cpp.
  DosResult<bool> holdAgainstWriters(std::string_view path) override;
  void releaseWriteHold() override { writerHold_.release(); }
  std::optional<std::string> startDirectoryMismatch() override;
  void deferFlushes() override { deferFlushes_ = true; }
  void refuseSpecialFiles(bool refuse) override { onlyRegularFiles_ = refuse; }
  DosResult<Handle> createTemporary() override;
  // pread(2): the position stays where the open put it.
  DosResult<std::uint16_t> readFromStart(Handle handle, std::span<std::uint8_t> into) override;

  void directConsoleOutput(std::string_view bytes) override;

  // How many times a directory was read whole, for measurements.
  [[nodiscard]] std::uint64_t directoryScans() const { return index_.scans(); }

 private:
  struct OpenFile : OpenHandle {
    int fd = -1;  // the host file, or while it is replaced the file of its new contents
    // A handle that may write: where its file lies once links are followed (no name when it is
    // none of the drives' files).
    Location target;
    int original = -1;  // while replaced: the old file, which keeps the handle's number
    std::optional<Replacement> replacement;
    // The errno of a write that failed: a replacement that missed bytes is never committed.
    int writeFailure = 0;
    bool rewritten = false;  // what it held was cut in place: flushed at close, never put off
    bool regular = false;    // known to be a plain file (it stays one: no name is followed)
    // Opened with O_NONBLOCK, which stays (see openExisting) until another process may share
    // the descriptor; `openedWith` is the open's flags without it.
    bool nonblocking = false;
    int openedWith = 0;

    // What the open's fstat told, kept for the handle rather than asked again: a descriptor's
    // file never changes its identity, no write of ours changes its links, and its size and
    // position change only by this handle's own calls, which track them. Another descriptor
    // on the same open file description (a duplicate, a standard handle redirected to it, a
    // child's) moves them unseen: they are unknown from then on, and asked of the host.
    std::optional<struct stat> told;  // none for a file made here, or not asked
    nlink_t links = 0;                // 0: unknown
    std::optional<off_t> size;
    std::optional<off_t> position;
    bool sharedDescription = false;  // for good: its size and position are asked

    // What fstat told at the open (or of a file just made), learnt for the handle.
    void learn(const struct stat& status);
    // A new file that this handle made: empty, one name.
    void learnMade();
    // This handle's read or write moved the position to `now` (none when unknown).
    void movedTo(std::optional<off_t> now);
    // This handle cut the file to `now` bytes.
    void sizeIs(off_t now);
    // Another descriptor shares the open file description from now on.
    void shared();
  };

  DosResult<std::optional<std::string>> findEntry(const std::string& directory,
                                                  const dos_names::Component& name) override;
  bool listDirectory(const std::string& directory,
                     const std::function<void(const std::string&, const std::string&,
                                              const HostEntry&)>& visit) override;
  std::optional<HostEntry> entryAt(const std::string& path) override;
  // Asks the host only when the lookup just made did not see the entry itself, or saw a link.
  bool isDirectoryAt(const std::string& path) override;
  bool isDirectoryEntry(const std::string& path) override;
  // Compared by device and inode, on the file a link finally names.
  std::optional<FileIdentity> programIdentity(const std::string& path) override;
  DosResult<Handle> openDevice(dos_names::Device device, Access access) override;
  DosResult<Handle> openEntry(const Place& where, Access access) override;
  DosResult<Handle> createOver(const Place& where, std::uint8_t attrs) override;
  DosResult<Handle> createEntry(const Place& where, const std::string& name,
                                std::uint8_t attrs) override;
  DosStatus removeEntry(const Place& where) override;
  DosStatus renameEntry(const Place& from, const Place& to, const std::string& name) override;
  DosStatus makeDirectoryEntry(const Place& where, const std::string& name) override;
  DosStatus removeDirectoryEntry(const Place& where) override;
  DosResult<std::uint64_t> freeBytes(const std::string& hostRoot) override;
  DosStatus mayChangeEntry(const Place& where) override;
  DosStatus mayMakeEntryIn(const Place& where) override;
  void enteredRunDirectory(const Place& counter) override;
  // The held directory's lookups learn anew after it: the program changes it as others do.
  void programStarting() override { index_.handOver(); }
  // access(2) with the effective ids, on the file a write would land on and on its directory.
  DosStatus mayWriteEntry(const Place& where) override;

  OpenHandle* openHandle(Handle handle) override { return files_.find(handle); }
  DosResult<std::uint16_t> readHandle(Handle handle, std::span<std::uint8_t> into) override;
  DosResult<std::uint16_t> writeHandle(Handle handle, std::span<const std::uint8_t> from) override;
  DosStatus closeHandle(Handle handle) override;
  DosResult<std::uint32_t> seekHandle(Handle handle, std::int32_t offset,
                                      SeekOrigin origin) override;
  DosResult<Handle> duplicateOpenHandle(Handle handle, Access access) override;
  // dup2(2): the host's standard descriptor is the DOS handle's number.
  DosStatus redirectStandardHandle(Handle source, Handle target) override;
  DosResult<std::uint16_t> deviceInformationOf(Handle handle) override;
  bool isConsoleOf(Handle handle) override;

  // The host file of an open handle: a standard handle is the descriptor of its number.
  [[nodiscard]] int descriptor(Handle handle) const;
  DosResult<Handle> adopt(int fd, Access access, Location target = {}, bool created = false);
  // The directory of the host path `path`, resolved for a call on its last entry `name`;
  // with `writing`, only on a drive that may be written.
  DosResult<Descriptor> parentOf(const std::string& path, std::string& name, bool writing,
                                 Location* at = nullptr);
  // The file of `handle` is cut to nothing at its start: replaced whole from here on when it
  // held anything, cut in place when it cannot be replaced.
  DosStatus cutToNothing(OpenFile& file);
  // The new file that takes the place of `file` as it is cut, beside its name.
  DosResult<Replacement> replacementForCut(const OpenFile& file);
  // `file` writes to `replacement` from now on: empty, one name, blocking.
  static void writeToReplacement(OpenFile& file, Replacement replacement);
  // The existing file open as `fd` (where `target` is; `known` what it is, when the open asked)
  // adopted and cut to nothing, unless it may not be written or another handle here is open
  // on it.
  DosResult<Handle> adoptCutToNothing(int fd, Location target, const struct stat* known);
  // A write of nothing on `fd`: the file (`file`, none for a standard handle) cut at its
  // position, and replaced whole when that is its start.
  DosResult<std::uint16_t> cutAtPosition(int fd, OpenFile* file);
  // The close of a file being replaced: its new contents take its name, once all that was
  // written before is on disk, unless a write missed bytes.
  DosStatus closeReplaced(OpenFile& file);
  // The close of a file written in place: flushed (or its flush put off), and its directory
  // flushed when this handle made it.
  DosStatus closeWrittenInPlace(OpenFile& file);
  // An existing entry opened beneath its drive; with onlyRegularFiles_ it never waits and gives
  // EACCES for anything but a regular file, and is left O_NONBLOCK (`nonblocking` set then).
  // -1 with errno set otherwise. `status` gets what the file is when it had to be asked anyway
  // (`told` is set then).
  int openExisting(const std::string& path, int flags, bool writing, Location* at,
                   struct stat* status = nullptr, bool* told = nullptr,
                   bool* nonblocking = nullptr);
  // The handle's file as another process may get it (a standard handle it is redirected to):
  // blocking again, as it was asked for.
  void makeBlocking(OpenFile& file);
  // Whether one of the handles opened here is on that host file.
  [[nodiscard]] bool isOpenHere(const struct stat& file) const;

  // `directory`, when given, is where a missing entry was looked for.
  DosStatus failErrno(int hostErrno, HostCall call, const std::string& directory = {});
  // A helper's failure (file_replacement.h, waiting_flushes.h) read again as the call `call`.
  DosStatus failAs(const DosStatus& failure, HostCall call);
  // DOS's own answer `error` to a host call that failed for `cause`.
  DosStatus refuse(DosError error, HostCause cause);

  static std::vector<Beneath::Root> rootsOf(const DriveTable& drives);
  // Removes what replacements of `name` in the held directory `path` (open as `directory`)
  // left, from the read that makes the directory's index.
  void removeLeftoversOnce(int directory, const std::string& path, const std::string& name);

  Beneath beneath_;
  DirectoryIndex index_;
  // The entry that findEntry() last found and looked at, with its kind (a link not followed).
  std::string lastFoundPath_;
  mode_t lastFoundKind_ = 0;
  // The entry that mayChangeEntry() looked at, no link, in the directory the Call `call` keeps:
  // what entryAt() answers for it within that call.
  struct LookedAt {
    std::uint64_t call = 0;
    std::string path;
    struct stat status {};
  };
  LookedAt lookedAt_;
  HandleTable<OpenFile> files_;
  WaitingFlushes waiting_;
  bool deferFlushes_ = false;
  bool onlyRegularFiles_ = false;
  WriterHold writerHold_;
};

}  // namespace host
