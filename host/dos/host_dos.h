#pragma once
// The DOS services over this machine's own file system: the backend the two programs run on.
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/dos/dos.h"
#include "host/dos/drive_table.h"

namespace host {

class HostDos : public Dos {
 public:
  // The drives, their current directories and the current drive, as the services keep them.
  virtual DriveTable& drives() = 0;
  [[nodiscard]] virtual const DriveTable& drives() const = 0;

  // How long a run waits for another run's lock (lockWait()).
  virtual void setLockWait(std::chrono::milliseconds wait) = 0;
  // Whether runs take the run lock at all (BRIXSEL_LOCK, lock_setting.h); they do unless told.
  virtual void setRunLockWanted(bool wanted) = 0;
  // The one line for standard error when the start directory, as a DOS path, names another
  // host directory as well (names that differ only in case on a case-sensitive host); none
  // when the start is sound.
  virtual std::optional<std::string> startDirectoryMismatch() = 0;
  // From now on a file written and closed is flushed to disk at the points that need it rather
  // than at its close: before the contents of another file are replaced or cut, and when the
  // services end. A file deleted before then is never flushed. A backend whose close has
  // nothing to put off keeps flushing at close.
  virtual void deferFlushes() {}
  // From now on no open of a host entry waits and only regular files are opened: a FIFO, a
  // socket or a device where a file is expected is access denied. A run holding its
  // directory's lock is in this state by itself, since anything it waits for keeps every
  // later run waiting too. DOS's own device names (NUL, CON, ...) are no host entries.
  // `refuse` false lets such entries be opened again (a look before the run, which must not
  // change what the run then meets).
  virtual void refuseSpecialFiles(bool /*refuse*/) {}
  // `handle`, open for reading on the file `path` names and back at its start, answers the
  // next open of that DOS name for reading, so that a look before the run and the run read
  // the file once. Any other open comes first closes it; the services' end closes it too.
  virtual void keepForNextOpen(std::string_view /*path*/, Handle handle) {
    ignoreStatus(close(handle));
  }
  // The first bytes of the file just opened on `handle`, which is left at its start again (a
  // failure to get back there fails the read): a look at a file that is kept for the next
  // open. A host that can read at a place leaves the position alone.
  virtual DosResult<std::uint16_t> readFromStart(Handle handle, std::span<std::uint8_t> into) {
    const auto got = read(handle, into);
    if (!got.ok()) {
      return got;
    }
    const auto back = seek(handle, 0, SeekOrigin::start);
    return {got.value, back.status};
  }

  // For a check that changes nothing. The host file a DOS path names, as it is spelled there
  // (or as it would be created when it is missing).
  virtual DosResult<std::string> hostPath(std::string_view path) = 0;
  // The host directory of a DOS directory path.
  virtual DosResult<std::string> hostDirectory(std::string_view path) = 0;
  // Whether the file of this DOS path could be created or written whole now, asked without
  // opening, creating or changing anything: a new file needs a directory it may be made in;
  // an existing one must be writable, and so must its directory, where a replacement is
  // written beside it.
  virtual DosStatus mayWrite(std::string_view path) = 0;
};

class ProgramRunner;

// `programs` starts what execute() and executeProgram() run (host/process/program_exec.h:
// hostPrograms()).
std::unique_ptr<HostDos> openHostDos(DriveTable drives, ProgramRunner& programs);

}  // namespace host
