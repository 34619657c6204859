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
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>

#include "host/dos/dos.h"
#include "host/dos/dos_path.h"
#include "host/dos/drive_table.h"
#include "host/dos/posix/directory_index.h"
#include "host/dos/posix/errno_map.h"

namespace host {

class DosPosix final : public Dos {
 public:
  explicit DosPosix(DriveTable drives);
  ~DosPosix() override;

  // The drives, their current directories and the current drive, as the services keep them.
  DriveTable& drives() { return drives_; }
  [[nodiscard]] const DriveTable& drives() const { return drives_; }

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
  // Compared by device and inode, on the file a link finally names.
  bool isBundledInterpreter(std::string_view program) override;

  DosResult<std::uint16_t> deviceInformation(Handle handle) override;
  bool breakChecking() override { return breakChecking_; }
  void setBreakChecking(bool on) override { breakChecking_ = on; }
  void directConsoleOutput(std::string_view bytes) override;
  void flushKeyboard() override;
  std::uint8_t flushAndReadKey() override;

  // How many times a directory was read whole, for measurements.
  [[nodiscard]] std::uint64_t directoryScans() const { return index_.scans(); }

 private:
  struct OpenFile {
    int fd = -1;
    Access access = Access::read;
  };

  // Where a path's last component lies on the host: its directory, and the entry that
  // matches it there (empty when there is none yet).
  struct Place {
    std::uint8_t drive = 0;
    std::string directory;
    dos_names::Component leaf;
    std::string hostName;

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
  std::optional<int> descriptor(Handle handle) const;
  DosResult<Handle> adopt(int fd, Access access);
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
  bool standardClosed_[3] = {false, false, false};
  std::uint16_t extendedError_ = 0;
  bool breakChecking_ = false;
};

}  // namespace host
