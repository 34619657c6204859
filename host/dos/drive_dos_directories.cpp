/*
 * Answers the drive and directory calls by checking a drive number or resolving a DOS path against
 * the drive table. A path is parsed first and then followed through the host's directories by
 * walkDirectories. Only when that walk succeeds is the table's current directory replaced, so a
 * failed change leaves the old one in force.
 */
#include "host/dos/dos_path.h"
#include "host/dos/drive_dos.h"

namespace host {

DosStatus DriveDos::selectDrive(std::uint8_t drive) {
  if (!drives_.selectDrive(drive)) {
    return fail(DosError::invalidDrive);
  }
  return {};
}

DosResult<std::string> DriveDos::currentDirectory(std::uint8_t drive) {
  const std::uint8_t which = driveOf(drive);
  if (!drives_.exists(which)) {
    return failed<std::string>(fail(DosError::invalidDrive));
  }
  return {drives_.currentDirectory(which), {}};
}

DosResult<std::string> DriveDos::hostDirectory(std::string_view path) {
  // The result lands in parsed_, which other calls also parse into, so it holds only until the
  // next such parse.
  if (const DosError error = parseDosPathInto(path, drives_, false, parsed_);
      error != DosError::none) {
    return failed<std::string>(fail(error));
  }
  return walkDirectories(parsed_.drive, parsed_.components, parsed_.components.size());
}

DosStatus DriveDos::changeDirectory(std::string_view path) {
  if (path.empty()) {
    return fail(DosError::pathNotFound);
  }
  auto parsed = parseDosPath(path, drives_);
  if (!parsed.ok()) {
    // A bad drive keeps its own error; any other parse failure becomes path not found.
    const DosError error = parsed.status.error == DosError::invalidDrive ? DosError::invalidDrive
                                                                         : DosError::pathNotFound;
    return fail(error);
  }
  const auto& components = parsed.value.components;
  auto directory = walkDirectories(parsed.value.drive, components, components.size());
  if (!directory.ok()) {
    return directory.status;
  }
  // The stored form has no drive and no leading backslash: components PKT and IN give PKT\IN, and
  // the root gives an empty string.
  std::string dosForm;
  for (const auto& component : components) {
    if (!dosForm.empty()) {
      dosForm += '\\';
    }
    dosForm += component.upper;
  }
  if (!drives_.setCurrentDirectory(parsed.value.drive, std::move(dosForm))) {
    return fail(DosError::pathNotFound);  // deeper than 47h can report
  }
  return {};
}

DosResult<std::uint64_t> DriveDos::freeSpace(std::uint8_t drive) {
  const std::uint8_t which = driveOf(drive);
  if (!drives_.exists(which)) {
    return failed<std::uint64_t>(fail(DosError::invalidDrive));
  }
  // A read-only drive reports zero bytes free without asking the host.
  if (drives_.isReadOnly(which)) {
    return {0, {}};
  }
  return freeBytes(drives_.hostRoot(which));
}

}  // namespace host
