/*
 * Carries out changes to directory entries: deleting and renaming them, and making and removing
 * directories. The entry methods resolve the parent directory to a descriptor with parentOf, then
 * act on the bare name relative to it. The index, and for deletes and renames also waiting_, hears
 * of a change only once the host call has succeeded, so a failure leaves both as they were.
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos/posix/dos_posix.h"

namespace host {

DosStatus DosPosix::remove(std::string_view path) {
  // Held until the base call returns: entryAt takes the status that mayChangeEntry kept only while
  // the call number is still the same.
  const Beneath::Call call(beneath_);
  return DriveDos::remove(path);
}

DosStatus DosPosix::rename(std::string_view from, std::string_view to) {
  const Beneath::Call call(beneath_);
  return DriveDos::rename(from, to);
}

DosStatus DosPosix::removeEntry(const Place& where) {
  std::string name;
  const std::string full = where.full();
  const auto directory = parentOf(full, name, true);
  if (!directory.ok()) {
    return directory.status;
  }
  // Dropped before the unlink, or entryAt could still answer for this path within the same call.
  lookedAt_ = {};
  // With flags 0 a link itself goes, not what it leads to, and a directory is refused.
  if (::unlinkat(directory.value.get(), name.c_str(), 0) != 0) {
    return failErrno(errno, HostCall::access);
  }
  waiting_.deleted(full);
  index_.removed(where.directory, where.hostName);
  return {};
}

DosStatus DosPosix::renameEntry(const Place& from, const Place& to, const std::string& name) {
  const std::string oldPath = from.full();
  const std::string newPath = to.inDirectory(name);
  std::string oldName;
  std::string newName;
  const auto oldDirectory = parentOf(oldPath, oldName, true);
  if (!oldDirectory.ok()) {
    return oldDirectory.status;
  }
  // A rename within one directory (as every rename of the run is) needs no second descriptor.
  const bool sameDirectory = from.directory == to.directory;
  // Within one directory the empty result only passes the check below; its descriptor is never
  // used.
  const auto newDirectory =
      sameDirectory ? DosResult<Descriptor>{} : parentOf(newPath, newName, true);
  if (!newDirectory.ok()) {
    return newDirectory.status;
  }
  if (sameDirectory) {
    newName = name;
  }
  lookedAt_ = {};
  const int source = oldDirectory.value.get();
  const int target = sameDirectory ? source : newDirectory.value.get();
  // A name already taken fails with EEXIST here, where a plain rename would replace that file
  // silently.
  if (::renameat2(source, oldName.c_str(), target, newName.c_str(), RENAME_NOREPLACE) != 0) {
    const int hostErrno = errno;
    // File systems without the no-replace form get the plain one: the name was just found free.
    if (hostErrno != EINVAL && hostErrno != ENOSYS) {
      return failErrno(hostErrno, HostCall::makeEntry, to.directory);
    }
    if (::renameat(source, oldName.c_str(), target, newName.c_str()) != 0) {
      return failErrno(errno, HostCall::makeEntry, to.directory);
    }
  }
  waiting_.renamed(oldPath, newPath, to.directory);
  index_.renamed(from.directory, from.hostName, to.directory, name);
  return {};
}

DosStatus DosPosix::makeDirectoryEntry(const Place& where, const std::string& name) {
  std::string made;
  const auto directory = parentOf(where.inDirectory(name), made, true);
  if (!directory.ok()) {
    return directory.status;
  }
  // The umask still takes bits away: 0777 under 022 gives 0755.
  if (::mkdirat(directory.value.get(), made.c_str(), 0777) != 0) {
    return failErrno(errno, HostCall::makeEntry, where.directory);
  }
  index_.added(where.directory, name);
  return {};
}

DosStatus DosPosix::removeDirectoryEntry(const Place& where) {
  std::string name;
  const auto directory = parentOf(where.full(), name, true);
  if (!directory.ok()) {
    return directory.status;
  }
  // AT_REMOVEDIR takes only an empty directory; a link to one fails with ENOTDIR.
  if (::unlinkat(directory.value.get(), name.c_str(), AT_REMOVEDIR) != 0) {
    // DOS tells a directory that still holds something by access denied.
    if (errno == ENOTEMPTY || errno == EEXIST) {
      return refuse(DosError::accessDenied, HostCause::ofErrno(errno));
    }
    return failErrno(errno, HostCall::access, where.directory);
  }
  index_.removed(where.directory, where.hostName);
  return {};
}

}  // namespace host
