#pragma once
// The DOS services over this machine's own file system: the backend the two programs run on.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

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
  virtual void refuseSpecialFiles() {}
};

std::unique_ptr<HostDos> openHostDos(DriveTable drives);

}  // namespace host
