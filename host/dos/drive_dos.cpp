#include "host/dos/drive_dos.h"

#include <algorithm>
#include <cstdio>

#include "host/dos/dos_path.h"
#include "host/dos/host_directories.h"
#include "host/terminal/keyboard.h"

namespace host {
namespace {

std::uint16_t code(DosError error) { return static_cast<std::uint16_t>(error); }

// The host directory a drive's root is, ready to take a separator and a name ("C:\" is
// "C:", "/" stays).
std::string_view rootForJoining(std::string_view root) {
  if (root.size() > 1 && root.back() == hostSeparator()) {
    root.remove_suffix(1);
  }
  return root;
}

}  // namespace

// The year is stored as an offset from 1980 in seven bits, hence the limit 2107, and seconds are
// halved to fit five. 14 March 1995, 15:30:20, gives the date 7680 + 96 + 14 = 7790 and the time
// 30720 + 960 + 10 = 31690. Only the year is clamped; the other fields must arrive in range or
// they spill into their neighbours.
std::pair<std::uint16_t, std::uint16_t> packDosTimestamp(int year, int month, int day, int hour,
                                                         int minute, int second) {
  const int years = std::clamp(year, 1980, 2107) - 1980;
  const auto date = static_cast<std::uint16_t>((years << 9) | (month << 5) | day);
  const auto time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  return {date, time};
}

std::pair<std::uint16_t, std::uint16_t> WrittenTime::packed() const {
  if (!packed_) {
    packed_ = hostTime_ ? packHostTime(*hostTime_) : std::pair<std::uint16_t, std::uint16_t>{};
  }
  return *packed_;
}

std::string DriveDos::Place::inDirectory(const std::string& name) const {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path += directory;
  path += hostSeparator();
  path += name;
  return path;
}

DriveDos::DriveDos(DriveTable&& drives) : drives_(std::move(drives)) {}

// Records the code 59h will report and returns the status in one step, so an error can be returned
// as `fail(...)`. An extended code of 0 means that the error's own code is used.
DosStatus DriveDos::fail(DosError error, std::uint16_t extended) {
  extendedError_ = extended != 0 ? extended : code(error);
  return DosStatus{error};
}

DosStatus DriveDos::failOpenHere() {
  return fail(DosError::accessDenied, code(DosError::sharingViolation));
}

DosStatus DriveDos::fail(const DosCondition& condition) {
  extendedError_ = condition.extendedError;
  return condition.status;
}

// DOS calls count drives from 1 with 0 for the current one, while the drive table counts from 0: 3
// becomes 2, which is C:, and 0 becomes whatever drive is selected.
std::uint8_t DriveDos::driveOf(std::uint8_t drive) const {
  return drive == 0 ? drives_.currentDrive() : static_cast<std::uint8_t>(drive - 1);
}

DosResult<std::string> DriveDos::walkDirectories(
    std::uint8_t drive, const std::vector<dos_names::Component>& components, std::size_t count) {
  const std::string& hostRoot = drives_.hostRoot(drive);
  const std::string_view root = rootForJoining(hostRoot);
  // Room for the root and the names found, as long as DOS's at most: one allocation, not one
  // for the root and one a name.
  constexpr std::size_t dosNameRoom = 1 + 12;
  std::string directory;
  directory.reserve(root.size() + count * dosNameRoom);
  directory += root;
  for (std::size_t i = 0; i < count; ++i) {
    auto found = findEntry(directory, components[i]);
    if (!found.ok()) {
      return failed<std::string>(found.status);
    }
    if (!found.value || dos_names::deviceNamed(components[i].upper)) {
      return failed<std::string>(fail(DosError::pathNotFound));
    }
    directory += hostSeparator();
    directory += *found.value;
    if (!isDirectoryAt(directory)) {
      return failed<std::string>(fail(DosError::pathNotFound));
    }
  }
  return {std::move(directory), {}};
}

DosResult<DriveDos::Place> DriveDos::locate(std::string_view path, bool wildcards) {
  // Into the room of the last path: every file call comes here.
  if (const DosError error = parseDosPathInto(path, drives_, wildcards, parsed_);
      error != DosError::none) {
    return failed<Place>(fail(error));
  }
  return locateParsed();
}

DosResult<DriveDos::Place> DriveDos::locateParsed() {
  auto& components = parsed_.components;
  if (components.empty()) {
    return failed<Place>(fail(DosError::accessDenied));  // the root directory itself
  }
  auto directory = walkDirectories(parsed_.drive, components, components.size() - 1);
  if (!directory.ok()) {
    return failed<Place>(directory.status);
  }
  Place place;
  place.drive = parsed_.drive;
  place.directory = std::move(directory.value);
  place.leaf = std::move(components.back());
  if (dos_names::hasWildcard(place.leaf.upper)) {
    return {std::move(place), {}};
  }
  place.device = dos_names::deviceNamed(place.leaf.upper);
  if (!place.device) {
    auto found = findEntry(place.directory, place.leaf);
    if (!found.ok()) {
      return failed<Place>(found.status);
    }
    if (found.value) {
      place.hostName = std::move(*found.value);
    }
  }
  return {std::move(place), {}};
}

// The host:: prefix picks the free function; without it the method would call itself without end.
// The same holds for flushAndReadKey.
void DriveDos::flushKeyboard() { host::flushKeyboard(); }

std::uint8_t DriveDos::flushAndReadKey() { return host::flushAndReadKey(); }

RunLockTry DriveDos::lockDirectoryOf(std::string_view path) {
  auto place = locate(path);
  // Nothing is made where no file may be made (a directory a link leads to outside the
  // drives, the system drive); the step that locks goes on to open a file there, and every
  // change there is refused, before anything has changed.
  if (!place.ok() || !mayMakeEntryIn(place.value).ok()) {
    return {RunLockTry::Outcome::unreachable, {}, {}};
  }
  if (!lockWanted_) {
    enteredRunDirectory(place.value);
    return {RunLockTry::Outcome::notWanted, place.value.directory, {}};
  }
  RunLockTry tried = lock_.tryLock(place.value.directory);
  if (tried.outcome == RunLockTry::Outcome::taken) {
    enteredRunDirectory(place.value);
  }
  return tried;
}

void DriveDos::writeHostMessage(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

}  // namespace host
