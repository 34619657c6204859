/*
 * Carries out the DOS calls that name a file or directory by path. Nearly all follow one course:
 * locate turns the path into a Place, the Place is tested for a device, a missing entry and a
 * read-only drive, and only then does an entry-level method touch the host. The order of those
 * tests decides which DOS error the caller sees when several apply. An empty hostName in a Place
 * means that the directory was resolved but holds no entry of that name.
 */
#include "host/dos/dos_path.h"
#include "host/dos/drive_dos.h"

namespace host {

DosResult<Handle> DriveDos::open(std::string_view path, Access access) {
  if (access != Access::read && access != Access::write && access != Access::readWrite) {
    return failed<Handle>(fail(DosError::invalidAccess));
  }
  // A valid open uses up the kept handle whether or not it matches, so this comes after the access
  // check: an invalid access leaves the handle kept.
  if (const auto kept = takeKeptOpen(path, access)) {
    return {*kept, {}};
  }
  auto place = locate(path);
  if (!place.ok()) {
    return failed<Handle>(place.status);
  }
  if (place.value.device) {
    return openDeviceHandle(*place.value.device, access);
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
    return openDeviceHandle(*where.device, Access::readWrite);
  }
  // Only plain files are made here; a directory has to go through makeDirectory.
  if (drives_.isReadOnly(where.drive) || (attrs & (attribute::volume | attribute::directory))) {
    return failed<Handle>(fail(DosError::accessDenied));
  }
  // An existing entry keeps its host name and goes to createOver; only a new one gets a host name
  // derived from the leaf as it was written.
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
  // If the name is there but entryAt finds nothing behind it, as with a dangling link, neither
  // refusal applies and removeEntry decides the outcome.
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
  // The target is looked up only after the source has passed, so a missing source is reported
  // ahead of a bad target.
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
  // Both names are on one drive by now, so testing the old name's drive covers the new one too.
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
  // Parsed once, for the root's check and for the lookup.
  if (const DosError error = parseDosPathInto(path, drives_, false, parsed_);
      error != DosError::none) {
    return failed<std::uint8_t>(fail(error));
  }
  // The root has no last component to look up, so it is answered before locateParsed, which works
  // from the same parsed_.
  if (parsed_.components.empty()) {
    return {attribute::directory, {}};
  }
  auto place = locateParsed();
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
  // Existence is tested before the read-only flag, so a missing directory on a read-only drive
  // gives path not found, not access denied. A plain file of that name gives the same error.
  if (where.hostName.empty() || !isDirectoryEntry(where.full())) {
    return fail(DosError::pathNotFound);
  }
  if (drives_.isReadOnly(where.drive)) {
    return fail(DosError::accessDenied);
  }
  return removeDirectoryEntry(where);
}

// Success does not mean that the file exists: a missing one yields the path it would get if
// created. A device yields its upper-case DOS name, which is no host path.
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

// A missing file is not refused here as such: it goes on to mayWriteEntry with an empty hostName.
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

}  // namespace host
