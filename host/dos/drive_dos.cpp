#include "host/dos/drive_dos.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "host/dos/dos_path.h"
#include "host/dos/host_directories.h"
#include "host/printer/environment_printer.h"
#include "host/terminal/keyboard.h"

namespace host {
namespace {

constexpr std::size_t maxTransfer = std::numeric_limits<std::uint16_t>::max();
constexpr std::string_view comspecPrefix = "COMSPEC=";
constexpr std::string_view defaultComspec = "COMSPEC=Z:\\COMMAND.COM";

std::uint16_t code(DosError error) { return static_cast<std::uint16_t>(error); }

// The host directory a drive's root is, ready to take a separator and a name ("C:\" is
// "C:", "/" stays).
std::string rootForJoining(std::string root) {
  if (root.size() > 1 && root.back() == hostSeparator()) {
    root.pop_back();
  }
  return root;
}

}  // namespace

std::pair<std::uint16_t, std::uint16_t> packDosTimestamp(int year, int month, int day, int hour,
                                                         int minute, int second) {
  const int years = std::clamp(year, 1980, 2107) - 1980;
  const auto date = static_cast<std::uint16_t>((years << 9) | (month << 5) | day);
  const auto time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  return {date, time};
}

std::string DriveDos::Place::inDirectory(const std::string& name) const {
  std::string path = directory;
  path += hostSeparator();
  path += name;
  return path;
}

DriveDos::DriveDos(DriveTable drives) : drives_(std::move(drives)) {}

std::vector<std::string> DriveDos::environment() {
  std::vector<std::string> entries;
  bool hasComspec = false;
  for (std::string& entry : processEnvironment()) {
    const bool comspec = entry.starts_with(comspecPrefix);
    if (comspec && isHostShell(std::string_view(entry).substr(comspecPrefix.size()))) {
      continue;
    }
    hasComspec = hasComspec || comspec;
    entries.push_back(std::move(entry));
  }
  if (!hasComspec) {
    entries.emplace_back(defaultComspec);
  }
  return entries;
}

DosStatus DriveDos::fail(DosError error, std::uint16_t extended) {
  extendedError_ = extended != 0 ? extended : code(error);
  return DosStatus{error};
}

DosStatus DriveDos::fail(const DosCondition& condition) {
  extendedError_ = condition.extendedError;
  return condition.status;
}

std::uint8_t DriveDos::driveOf(std::uint8_t drive) const {
  return drive == 0 ? drives_.currentDrive() : static_cast<std::uint8_t>(drive - 1);
}

DosResult<std::string> DriveDos::walkDirectories(
    std::uint8_t drive, const std::vector<dos_names::Component>& components, std::size_t count) {
  std::string directory = rootForJoining(drives_.hostRoot(drive));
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
  auto parsed = parseDosPath(path, drives_, wildcards);
  if (!parsed.ok()) {
    return failed<Place>(fail(parsed.status.error));
  }
  const auto& components = parsed.value.components;
  if (components.empty()) {
    return failed<Place>(fail(DosError::accessDenied));  // the root directory itself
  }
  auto directory = walkDirectories(parsed.value.drive, components, components.size() - 1);
  if (!directory.ok()) {
    return failed<Place>(directory.status);
  }
  Place place;
  place.drive = parsed.value.drive;
  place.directory = std::move(directory.value);
  place.leaf = components.back();
  if (dos_names::hasWildcard(place.leaf.upper)) {
    return {std::move(place), {}};
  }
  place.device = dos_names::deviceNamed(place.leaf.upper);
  if (!place.device) {
    auto found = findEntry(place.directory, place.leaf);
    if (!found.ok()) {
      return failed<Place>(found.status);
    }
    place.hostName = found.value.value_or("");
  }
  return {std::move(place), {}};
}

DosResult<Handle> DriveDos::open(std::string_view path, Access access) {
  if (access != Access::read && access != Access::write && access != Access::readWrite) {
    return failed<Handle>(fail(DosError::invalidAccess));
  }
  auto place = locate(path);
  if (!place.ok()) {
    return failed<Handle>(place.status);
  }
  if (place.value.device) {
    return openDevice(*place.value.device, access);
  }
  if (place.value.hostName.empty()) {
    return failed<Handle>(fail(DosError::fileNotFound));
  }
  if (access != Access::read && drives_.isReadOnly(place.value.drive)) {
    return failed<Handle>(fail(DosError::accessDenied));
  }
  return openEntry(place.value, access);
}

DosResult<Handle> DriveDos::create(std::string_view path, std::uint8_t attrs) {
  auto place = locate(path);
  if (!place.ok()) {
    return failed<Handle>(place.status);
  }
  const Place& where = place.value;
  if (where.device) {
    return openDevice(*where.device, Access::readWrite);
  }
  if (drives_.isReadOnly(where.drive) || (attrs & (attribute::volume | attribute::directory))) {
    return failed<Handle>(fail(DosError::accessDenied));
  }
  if (!where.hostName.empty()) {
    return createOver(where, attrs);
  }
  return createEntry(where, dos_names::creationName(where.leaf.written), attrs);
}

DosStatus DriveDos::remove(std::string_view path) {
  auto place = locate(path);
  if (!place.ok()) {
    return place.status;
  }
  const Place& where = place.value;
  if (where.device) {
    return fail(DosError::accessDenied);
  }
  if (where.hostName.empty()) {
    return fail(DosError::fileNotFound);
  }
  if (drives_.isReadOnly(where.drive)) {
    return fail(DosError::accessDenied);
  }
  const DosStatus changeable = mayChangeEntry(where);
  if (!changeable.ok()) {
    return changeable;
  }
  const auto entry = entryAt(where.full());
  if (entry && (entry->isDirectory() || entry->isReadOnly())) {
    return fail(DosError::accessDenied);
  }
  return removeEntry(where);
}

DosStatus DriveDos::rename(std::string_view from, std::string_view to) {
  auto source = locate(from);
  if (!source.ok()) {
    return source.status;
  }
  if (source.value.device) {
    return fail(DosError::accessDenied);
  }
  if (source.value.hostName.empty()) {
    return fail(DosError::fileNotFound);
  }
  auto target = locate(to);
  if (!target.ok()) {
    return target.status;
  }
  const Place& old = source.value;
  const Place& fresh = target.value;
  if (fresh.device) {
    return fail(DosError::accessDenied);
  }
  if (old.drive != fresh.drive) {
    return fail(DosError::notSameDevice);
  }
  if (drives_.isReadOnly(old.drive) || dos_names::hasWildcard(fresh.leaf.upper)) {
    return fail(DosError::accessDenied);
  }
  if (!fresh.hostName.empty()) {
    return fail(DosError::accessDenied);  // the new name is taken, even by the file itself
  }
  const DosStatus changeable = mayChangeEntry(old);
  if (!changeable.ok()) {
    return changeable;
  }
  const DosStatus makeable = mayMakeEntryIn(fresh);
  if (!makeable.ok()) {
    return makeable;
  }
  return renameEntry(old, fresh, dos_names::creationName(fresh.leaf.written));
}

DosResult<std::uint8_t> DriveDos::attributes(std::string_view path) {
  auto parsed = parseDosPath(path, drives_);
  if (!parsed.ok()) {
    return failed<std::uint8_t>(fail(parsed.status.error));
  }
  if (parsed.value.components.empty()) {
    return {attribute::directory, {}};
  }
  auto place = locate(path);
  if (!place.ok()) {
    return failed<std::uint8_t>(place.status);
  }
  if (place.value.device) {
    return {attribute::normal, {}};
  }
  const auto entry = place.value.hostName.empty() ? std::nullopt : entryAt(place.value.full());
  if (!entry) {
    return failed<std::uint8_t>(fail(DosError::fileNotFound));
  }
  return {entry->attributes, {}};
}

DosStatus DriveDos::makeDirectory(std::string_view path) {
  auto place = locate(path);
  if (!place.ok()) {
    return place.status;
  }
  const Place& where = place.value;
  if (drives_.isReadOnly(where.drive) || !where.hostName.empty() || where.device) {
    return fail(DosError::accessDenied);
  }
  const DosStatus makeable = mayMakeEntryIn(where);
  if (!makeable.ok()) {
    return makeable;
  }
  return makeDirectoryEntry(where, dos_names::creationName(where.leaf.written));
}

DosStatus DriveDos::removeDirectory(std::string_view path) {
  auto place = locate(path);
  if (!place.ok()) {
    return place.status;
  }
  const Place& where = place.value;
  if (where.hostName.empty() || !isDirectoryEntry(where.full())) {
    return fail(DosError::pathNotFound);
  }
  if (drives_.isReadOnly(where.drive)) {
    return fail(DosError::accessDenied);
  }
  return removeDirectoryEntry(where);
}

DosResult<FindEntry> DriveDos::findFirst(std::string_view pattern, std::uint8_t attrs,
                                         FindState& state) {
  state = FindState{};
  const auto parsed = parseDosPath(pattern, drives_, true);
  if (parsed.ok() && parsed.value.components.empty()) {
    return failed<FindEntry>(fail(DosError::noMoreFiles));  // the root itself
  }
  auto place = locate(pattern, true);
  if (!place.ok()) {
    // A bad name finds nothing; a directory that refuses its lookups says so.
    if (place.status.error == DosError::fileNotFound) {
      return failed<FindEntry>(fail(DosError::noMoreFiles));
    }
    return failed<FindEntry>(place.status);
  }
  const Place& where = place.value;
  // Only the volume label was asked for, and these drives have none.
  if (attrs == attribute::volume) {
    return failed<FindEntry>(fail(DosError::noMoreFiles));
  }
  // Hidden, system and directory entries only when asked for, as DOS finds them.
  const std::uint8_t special = attribute::hidden | attribute::system | attribute::directory;
  auto consider = [&](const std::string& dosName, const HostEntry& entry) {
    if ((entry.attributes & special & ~attrs) != 0) {
      return;
    }
    state.matches.push_back(
        FindEntry{dosName, entry.attributes, entry.size, entry.date, entry.time});
  };
  if (where.device) {
    // A device is found by its name alone, never by a wildcard.
    state.matches.push_back(FindEntry{where.leaf.upper, attribute::normal, 0});
  } else if (!dos_names::hasWildcard(where.leaf.upper)) {
    // A dangling link is nothing DOS could show.
    const auto entry = where.hostName.empty() ? std::nullopt : entryAt(where.full());
    if (entry) {
      consider(where.leaf.upper, *entry);
    }
  } else {
    const bool listed = listDirectory(
        where.directory,
        [&](const std::string& dosName, const std::string& /*hostName*/, const HostEntry& entry) {
          if (dos_names::matchesPattern(where.leaf.upper, dosName) &&
              !dos_names::deviceNamed(dosName)) {
            consider(dosName, entry);
          }
        });
    // A directory that cannot be listed cannot show that nothing matches.
    if (!listed) {
      return failed<FindEntry>(fail(DosError::accessDenied));
    }
  }
  std::sort(state.matches.begin(), state.matches.end(),
            [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
  return findNext(state);
}

DosResult<FindEntry> DriveDos::findNext(FindState& state) {
  if (state.next >= state.matches.size()) {
    return failed<FindEntry>(fail(DosError::noMoreFiles));
  }
  return {state.matches[state.next++], {}};
}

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
  auto parsed = parseDosPath(path, drives_);
  if (!parsed.ok()) {
    return failed<std::string>(fail(parsed.status.error));
  }
  const auto& components = parsed.value.components;
  return walkDirectories(parsed.value.drive, components, components.size());
}

DosResult<std::string> DriveDos::hostPath(std::string_view path) {
  auto place = locate(path);
  if (!place.ok()) {
    return failed<std::string>(place.status);
  }
  const Place& where = place.value;
  if (where.device) {
    return {where.leaf.upper, {}};
  }
  if (where.hostName.empty()) {
    return {where.inDirectory(dos_names::creationName(where.leaf.written)), {}};
  }
  return {where.full(), {}};
}

DosStatus DriveDos::mayWrite(std::string_view path) {
  auto place = locate(path);
  if (!place.ok()) {
    return place.status;
  }
  const Place& where = place.value;
  if (where.device) {
    return {};
  }
  if (drives_.isReadOnly(where.drive)) {
    return fail(DosError::accessDenied);
  }
  return mayWriteEntry(where);
}

DosStatus DriveDos::changeDirectory(std::string_view path) {
  if (path.empty()) {
    return fail(DosError::pathNotFound);
  }
  auto parsed = parseDosPath(path, drives_);
  if (!parsed.ok()) {
    const DosError error = parsed.status.error == DosError::invalidDrive ? DosError::invalidDrive
                                                                         : DosError::pathNotFound;
    return fail(error);
  }
  const auto& components = parsed.value.components;
  auto directory = walkDirectories(parsed.value.drive, components, components.size());
  if (!directory.ok()) {
    return directory.status;
  }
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
  if (drives_.isReadOnly(which)) {
    return {0, {}};
  }
  return freeBytes(drives_.hostRoot(which));
}

DosResult<std::string> DriveDos::startableFile(std::string_view program) {
  auto place = locate(program);
  if (!place.ok()) {
    return failed<std::string>(place.status);
  }
  if (place.value.device) {
    return failed<std::string>(fail(DosError::accessDenied));
  }
  if (place.value.hostName.empty()) {
    return failed<std::string>(fail(DosError::fileNotFound));
  }
  std::string full = place.value.full();
  const auto entry = entryAt(full);
  if (!entry) {
    return failed<std::string>(fail(DosError::fileNotFound));
  }
  if (entry->isDirectory()) {
    return failed<std::string>(fail(DosError::accessDenied));
  }
  return {std::move(full), {}};
}

DosStatus DriveDos::runHostProgram(const std::string& hostPath, std::string_view commandTail) {
  if (programs_ == nullptr) {
    return {DosError::invalidFunction};
  }
  return programs_->run(hostPath, commandTail, environment(), drives_, &lastProgramStopped_);
}

DosStatus DriveDos::execute(std::string_view program, std::string_view commandTail) {
  lastProgramStopped_ = false;
  const auto file = startableFile(program);
  if (!file.ok()) {
    return file.status;
  }
  const DosStatus result = runHostProgram(file.value, commandTail);
  if (!result.ok()) {
    return fail(result.error);
  }
  return result;
}

DosStatus DriveDos::executeProgram(std::string_view program, std::string_view commandTail,
                                   const std::vector<std::string>& environment) {
  const auto file = startableFile(program);
  if (!file.ok()) {
    return file.status;
  }
  if (programs_ == nullptr) {
    return fail(DosError::invalidFunction);
  }
  const DosStatus result =
      programs_->runCommand(file.value, commandTail, environment, drives_, returnCode_);
  if (!result.ok()) {
    return fail(result.error);
  }
  return result;
}

std::optional<FileIdentity> DriveDos::programFile(std::string_view program) {
  // Asking is no DOS call: a failed lookup must not change what 59h reports.
  const std::uint16_t extended = extendedError_;
  auto place = locate(program);
  extendedError_ = extended;
  if (!place.ok() || place.value.hostName.empty()) {
    return std::nullopt;
  }
  return programIdentity(place.value.full());
}

bool DriveDos::isBundledInterpreter(std::string_view program) {
  // Z: is the read-only system drive: what its COMMAND.COM is, is looked up once, and so is
  // what any other name on it is (the default COMSPEC asked about before every command).
  if (!bundledInterpreter_) {
    bundledInterpreter_ = drives_.exists(DriveTable::systemDrive) ? programFile("Z:\\COMMAND.COM")
                                                                  : std::optional<FileIdentity>();
  }
  const std::optional<FileIdentity>& bundled = *bundledInterpreter_;
  if (!bundled) {
    return false;
  }
  const auto parsed = parseDosPath(program, drives_);
  const bool onSystemDrive = parsed.ok() && parsed.value.drive == DriveTable::systemDrive;
  const std::string name = onSystemDrive ? fullName(parsed.value) : std::string();
  if (onSystemDrive) {
    if (const auto known = systemDriveAnswers_.find(name); known != systemDriveAnswers_.end()) {
      return known->second;
    }
  }
  const auto named = programFile(program);
  const bool answer = named && *named == *bundled;
  if (onSystemDrive) {
    systemDriveAnswers_.emplace(name, answer);
  }
  return answer;
}

std::uint16_t DriveDos::print(std::span<const std::uint8_t> bytes) {
  const std::size_t count = std::min(bytes.size(), maxTransfer);
  if (!printer_) {
    printer_ = openEnvironmentPrinter();
  }
  printer_->print(std::string_view(reinterpret_cast<const char*>(bytes.data()), count));
  return static_cast<std::uint16_t>(count);
}

DosStatus DriveDos::closeStandard(Handle handle) {
  if (standardClosed_[handle]) {
    return fail(DosError::invalidHandle);
  }
  standardClosed_[handle] = true;
  return {};
}

DosResult<std::uint16_t> DriveDos::writeOutcome(std::uint16_t written,
                                                const std::optional<DosCondition>& stopped) {
  if (!stopped || stopped->shortWrite) {
    return {written, {}};
  }
  return {written, fail(*stopped)};
}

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
