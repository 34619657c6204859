/*
 * Builds a DosPosix from the moved drive table and gives it the runner before returning it.
 */
#include "host/dos/host_dos.h"

#include "host/dos/posix/dos_posix.h"

namespace host {

std::unique_ptr<HostDos> openHostDos(DriveTable drives, ProgramRunner& programs) {
  auto dos = std::make_unique<DosPosix>(std::move(drives));
  dos->startProgramsWith(programs);
  return dos;
}

}  // namespace host
