/*
 * Asks DOS for the attributes of a resolved name to learn whether a file is there, either as a
 * plain answer or as a demand that raises. In provenMissing an unclear lookup counts as not
 * missing, while requireMissing turns it into an error.
 */
#include "rt/file_presence.h"

#include <string>

#include "rt/device_failure.h"
#include "rt/resolve_name.h"
#include "rt/run_error.h"

namespace rt {

bool FilePresence::provenMissing(std::string_view name) {
  const std::string fullName = resolveName(dos_, name, false);
  const host::DosResult<std::uint8_t> found = dos_.attributes(fullName);
  // A missing directory counts as a missing file here, whereas requireMissing raises pathNotFound
  // for it.
  return !found.ok() && found.status.critical == host::CriticalError::none &&
         (found.status.error == host::DosError::fileNotFound ||
          found.status.error == host::DosError::pathNotFound);
}

void FilePresence::requireMissing(std::string_view name) {
  const std::string fullName = resolveName(dos_, name, false);
  const host::DosResult<std::uint8_t> found = dos_.attributes(fullName);
  raiseOnDeviceFailure(dos_, found.status);
  if (!found.ok()) {
    switch (found.status.error) {
      case host::DosError::fileNotFound:
        return;
      case host::DosError::pathNotFound:
        raiseError(error::pathNotFound);
      default:
        raiseError(error::pathFileAccessError);
    }
  }
  // It is there: ask once more why it cannot be opened, so that the report names the cause.
  const host::DosResult<host::Handle> opened = dos_.open(fullName, host::Access::read);
  if (opened.ok()) {
    // The handle is given back first, because even a successful open ends in the raise of
    // pathFileAccessError below.
    static_cast<void>(dos_.close(opened.value));
  }
  raiseOnDeviceFailure(dos_, opened.status);
  if (opened.status.error == host::DosError::noFreeHandle) {
    raiseError(error::tooManyFiles);
  }
  raiseError(error::pathFileAccessError);
}

}  // namespace rt
