#include "rt/file_presence.h"

#include <array>
#include <cstdint>
#include <string>

#include "rt/device_failure.h"
#include "rt/resolve_name.h"
#include "rt/run_error.h"

namespace rt {
namespace {

constexpr std::size_t kBlock = 512;

}  // namespace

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
    // Opened only to be asked why it could not be: a read-only handle loses nothing at its close.
    host::ignoreStatus(dos_.close(opened.value));
  }
  raiseOnDeviceFailure(dos_, opened.status);
  if (opened.status.error == host::DosError::noFreeHandle) {
    raiseError(error::tooManyFiles);
  }
  raiseError(error::pathFileAccessError);
}

void FilePresence::requireWritable(std::string_view name) {
  const std::string fullName = resolveName(dos_, name, false);
  const host::DosResult<host::Handle> opened = dos_.open(fullName, host::Access::write);
  if (opened.ok()) {
    // Opened for writing but nothing written: its close can lose no data.
    host::ignoreStatus(dos_.close(opened.value));
    return;
  }
  raiseOnDeviceFailure(dos_, opened.status);
  if (opened.status.error != host::DosError::accessDenied) {
    return;
  }
  if (isSharingViolation(extendedErrorOf(dos_))) {
    raiseError(error::permissionDenied);
  }
  raiseError(error::pathFileAccessError);
}

bool FilePresence::firstLineIs(std::string_view name, std::string_view line) {
  const std::string fullName = resolveName(dos_, name, false);
  const host::DosResult<host::Handle> opened = dos_.open(fullName, host::Access::read);
  if (!opened.ok()) {
    return false;
  }
  // The line rules of the channels: CR ends the line unless it follows an LF, NULs are
  // dropped, Ctrl-Z ends the data; a line longer than the one asked for is no match.
  std::string read;
  std::array<std::uint8_t, kBlock> block{};
  bool ended = false;
  bool readable = true;
  while (!ended && read.size() <= line.size()) {
    const host::DosResult<std::uint16_t> got = dos_.read(opened.value, block);
    if (!got.ok() || got.value == 0) {
      readable = got.ok();
      break;
    }
    for (std::size_t i = 0; i < got.value && !ended; ++i) {
      const auto byte = static_cast<char>(block[i]);
      if (byte == '\x1a' || (byte == '\r' && (read.empty() || read.back() != '\n'))) {
        ended = true;
      } else if (byte != '\0') {
        read.push_back(byte);
      }
    }
  }
  // Read only: nothing to lose at its close, and the line read stands.
  host::ignoreStatus(dos_.close(opened.value));
  return readable && read == line;
}

}  // namespace rt
