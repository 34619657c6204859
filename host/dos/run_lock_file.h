#pragma once
// The lock that runs over one working directory take turns with, the same on every host so
// that Linux and Windows runs, runs of other accounts and runs on other machines sharing the
// directory (NFS, SMB) all meet: an exclusive byte-range lock on one byte of `.brixsel.lock`
// in that directory. Linux takes it as an open-file-description lock, Windows with LockFileEx;
// the two meet where one file system serves both (wine, Samba, NFS carry Windows' byte-range
// locks as POSIX ones). The file has no DOS name, so DOS never sees it (on Windows it is also
// hidden); it is created when missing, never deleted, and holds no data. The system lets go of
// the lock when its process ends, however it ends: no lock is ever stale, none is broken by age.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "host/dos/dos.h"

namespace host {

inline constexpr char runLockFileName[] = ".brixsel.lock";
// Far beyond the end of the empty file, as databases that share files over networks lock:
// Windows' byte-range locks are mandatory, and a byte nobody reads never stands in the way of
// reading the file. Below 2 GiB, for protocols and servers that count offsets in 31 bits.
inline constexpr std::uint64_t runLockByte = 0x40000000;

class RunLockFile {
 public:
  RunLockFile();
  RunLockFile(const RunLockFile&) = delete;
  RunLockFile& operator=(const RunLockFile&) = delete;
  ~RunLockFile();

  // One try, without waiting, for the lock of the host directory `directory`: taken (also
  // when this object already held it), held elsewhere, or refused with the reason. A lock on
  // another directory is let go first: a run works in one directory.
  RunLockTry tryLock(const std::string& directory);
  void release() noexcept;
  // How the directory is opened before the file in it (Linux: a descriptor, or -1 with errno
  // set): by the host that keeps its names beneath the drives, so that a directory swapped for
  // a link never takes a lock file outside them. By its path when none is given. `lent` set
  // says the descriptor is the opener's, not closed here.
  using DirectoryOpener = std::function<int(const std::string&, bool& lent)>;
  void setDirectoryOpener(DirectoryOpener opener) { opener_ = std::move(opener); }

 private:
  struct Held;
  std::unique_ptr<Held> held_;
  DirectoryOpener opener_;
};

}  // namespace host
