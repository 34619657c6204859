/*
 * Builds the POSIX DOS services, moving the drive table into them.
 */
#include "host/dos/host_dos.h"

#include "host/dos/posix/dos_posix.h"

namespace host {

std::unique_ptr<HostDos> openHostDos(DriveTable drives) {
  return std::make_unique<DosPosix>(std::move(drives));
}

}  // namespace host
