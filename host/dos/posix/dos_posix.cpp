#include "host/dos/posix/dos_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "host/terminal/termination.h"

namespace host {
namespace {

constexpr std::size_t maxTransfer = std::numeric_limits<std::uint16_t>::max();

std::uint16_t code(DosError error) { return static_cast<std::uint16_t>(error); }

// What the descriptor `fd` is open on; false with errno set (and `fd` closed) when it fails.
bool statOpened(int fd, struct stat& status) {
  if (fd < 0) {
    return false;
  }
  const bool told = ::fstat(fd, &status) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return told;
}

// The read-only attribute is the absence of every write permission bit.
bool isReadOnly(const struct stat& status) { return (status.st_mode & 0222) == 0; }

std::uint8_t attributesOf(const struct stat& status) {
  std::uint8_t attributes = attribute::normal;
  if (S_ISDIR(status.st_mode)) {
    attributes |= attribute::directory;
  }
  if (isReadOnly(status)) {
    attributes |= attribute::readOnly;
  }
  return attributes;
}

std::uint32_t sizeOf(const struct stat& status) {
  if (!S_ISREG(status.st_mode) || status.st_size < 0) {
    return 0;
  }
  constexpr auto largest = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint64_t>(status.st_size) > largest
             ? largest
             : static_cast<std::uint32_t>(status.st_size);
}

// DOS packs a time stamp in local time.
std::pair<std::uint16_t, std::uint16_t> dosTimestamp(const struct stat& status) {
  struct tm local {};
  const time_t written = status.st_mtime;
  if (::localtime_r(&written, &local) == nullptr) {
    return {0, 0};
  }
  return packDosTimestamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec);
}

HostEntry hostEntryOf(const struct stat& status) {
  const auto [date, time] = dosTimestamp(status);
  return HostEntry{attributesOf(status), sizeOf(status), date, time};
}

int openFlags(Access access) {
  switch (access) {
    case Access::read:
      return O_RDONLY;
    case Access::write:
      return O_WRONLY;
    case Access::readWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

// Writes every byte unless the host refuses; returns the count written and the errno that
// stopped it (0 when all went).
std::pair<std::size_t, int> writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t written = ::write(fd, bytes + done, count - done);
    if (written < 0) {
      if (errno == EINTR) {
        // A SIGTERM must not wait for a reader that may never come.
        endIfTerminationRequested();
        continue;
      }
      return {done, errno};
    }
    if (written == 0) {
      return {done, ENOSPC};
    }
    done += static_cast<std::size_t>(written);
  }
  return {done, 0};
}

}  // namespace

std::vector<Beneath::Root> DosPosix::rootsOf(const DriveTable& drives) {
  std::vector<Beneath::Root> roots;
  for (std::uint8_t drive = 0; drive < DriveTable::driveCount; ++drive) {
    if (drives.exists(drive)) {
      roots.push_back({drives.hostRoot(drive), !drives.isReadOnly(drive)});
    }
  }
  // The system drive's COMMAND.COM is a link to the installed interpreter beside the programs.
  if (drives.exists(DriveTable::systemDrive)) {
    const std::string link = drives.hostRoot(DriveTable::systemDrive) + "/command.com";
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(link.c_str(), nullptr),
                                                           &std::free);
    if (real) {
      roots.push_back({real.get(), false, true});
    }
  }
  return roots;
}

DosPosix::DosPosix(DriveTable drives)
    : DriveDos(std::move(drives)),
      beneath_(rootsOf(drives_)),
      index_(beneath_),
      waiting_(beneath_) {
  runLockFile().setDirectoryOpener(
      [this](const std::string& directory) { return beneath_.openDirectory(directory).release(); });
}

DosPosix::~DosPosix() {
  for (auto& [handle, file] : files_) {
    if (file.replacement) {
      abandonReplacement(*file.replacement);
      ::close(file.original);
      continue;
    }
    ::close(file.fd);
  }
}

DosStatus DosPosix::failErrno(int hostErrno, HostCall call, const std::string& directory) {
  const bool directoryExists = directory.empty() || beneath_.openDirectory(directory);
  return fail(dosCondition(hostErrno, call, directoryExists));
}

std::optional<int> DosPosix::descriptor(Handle handle) const {
  if (handle <= standardError) {
    if (standardClosed_[handle]) {
      return std::nullopt;
    }
    return static_cast<int>(handle);
  }
  const auto found = files_.find(handle);
  if (found == files_.end()) {
    return std::nullopt;
  }
  return found->second.fd;
}

DosResult<Handle> DosPosix::adopt(int fd, Access access, Location target, bool created) {
  if (fd > std::numeric_limits<Handle>::max()) {
    ::close(fd);
    return failed<Handle>(fail(DosError::noFreeHandle));
  }
  const auto handle = static_cast<Handle>(fd);
  OpenFile file;
  file.fd = fd;
  file.access = access;
  file.target = std::move(target);
  file.created = created;
  files_[handle] = std::move(file);
  return {handle, {}};
}

bool DosPosix::isOpenHere(const struct stat& file) const {
  for (const auto& [handle, opened] : files_) {
    struct stat status {};
    const int fd = opened.replacement ? opened.original : opened.fd;
    if (fstat(fd, &status) == 0 && status.st_dev == file.st_dev && status.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

DosResult<Descriptor> DosPosix::parentOf(const std::string& path, std::string& name, bool writing,
                                         Location* at) {
  Descriptor directory = beneath_.openParent(path, name, writing, at);
  if (!directory) {
    return failed<Descriptor>(failErrno(errno, HostCall::access));
  }
  return {std::move(directory), {}};
}

DosStatus DosPosix::mayChangeEntry(const Place& where) {
  std::string name;
  const auto directory = parentOf(where.full(), name, true);
  if (!directory.ok()) {
    return directory.status;
  }
  struct stat status {};
  if (::fstatat(directory.value.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(status.st_mode)) {
    // A link whose target lies outside is left alone, so that no trace of it is lost either.
    const int target = beneath_.open(where.full(), O_PATH, 0, LastLink::follow, true);
    if (target < 0 && errno != ENOENT) {
      return failErrno(errno == ELOOP ? EACCES : errno, HostCall::access);
    }
    if (target >= 0) {
      ::close(target);
    }
  }
  return {};
}

DosStatus DosPosix::mayWriteEntry(const Place& where) {
  std::string directory;
  if (where.hostName.empty()) {
    // A new file: made in the directory beneath its drive, which must be writable.
    std::string name;
    Location at;
    const auto parent = parentOf(where.full(), name, true, &at);
    if (!parent.ok()) {
      return parent.status;
    }
    directory = at.directory;
  } else {
    // The file a write would land on, links followed as the write follows them.
    Location target;
    const int fd = beneath_.open(where.full(), O_PATH, 0, LastLink::follow, true, &target);
    if (fd >= 0) {
      struct stat status {};
      const bool statted = ::fstat(fd, &status) == 0;
      ::close(fd);
      if (!statted) {
        return failErrno(errno, HostCall::access);
      }
      // Where the run would write its file, only a plain file is written.
      if (S_ISDIR(status.st_mode) || isReadOnly(status) ||
          (onlyRegularFiles_ && !S_ISREG(status.st_mode))) {
        return fail(DosError::accessDenied);
      }
      if (::faccessat(AT_FDCWD, target.full().c_str(), W_OK, AT_EACCESS) != 0) {
        return failErrno(errno, HostCall::access);
      }
    } else if (errno != ENOENT) {
      return failErrno(errno == ELOOP ? EACCES : errno, HostCall::access);
    }
    directory = target.directory.empty() ? where.directory : target.directory;
  }
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return failErrno(errno, HostCall::makeEntry, directory);
  }
  return {};
}

DosStatus DosPosix::mayMakeEntryIn(const Place& where) {
  std::string name;
  return parentOf(where.inDirectory("."), name, true).status;
}

DosResult<std::optional<std::string>> DosPosix::findEntry(const std::string& directory,
                                                          const dos_names::Component& name) {
  Lookup found = index_.lookUp(directory, name);
  lastFoundKind_ = 0;
  if (!found.answered()) {
    return failed<std::optional<std::string>>(failErrno(found.error, HostCall::access));
  }
  if (found.name && found.kind != 0) {
    lastFoundPath_ = directory + '/' + *found.name;
    lastFoundKind_ = found.kind;
  }
  return {std::move(found.name), {}};
}

bool DosPosix::listDirectory(
    const std::string& directory,
    const std::function<void(const std::string&, const std::string&, const HostEntry&)>& visit) {
  const Descriptor opened = beneath_.openDirectory(directory);
  if (!opened) {
    return false;
  }
  return index_.forEach(directory, [&](const std::string& dosName, const std::string& hostName) {
    struct stat status {};
    if (::fstatat(opened.get(), hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return;
    }
    // A link is what it leads to, and is left out when that is nothing, or outside the drives.
    if (S_ISLNK(status.st_mode)) {
      const auto entry = entryAt(directory + '/' + hostName);
      if (entry) {
        visit(dosName, hostName, *entry);
      }
      return;
    }
    visit(dosName, hostName, hostEntryOf(status));
  });
}

std::optional<HostEntry> DosPosix::entryAt(const std::string& path) {
  struct stat status {};
  if (statOpened(beneath_.open(path, O_PATH), status)) {
    return hostEntryOf(status);
  }
  if (errno != EACCES) {
    return std::nullopt;
  }
  // A link that leads outside the drives is an entry all the same, so that DEL and COPY name
  // it when they are refused; of what it leads to nothing is looked at: a plain empty file. On
  // a drive that may not be written there is nothing to refuse, and such a link is nothing
  // (the system drive's COMMAND.COM dangling is a missing interpreter).
  std::string name;
  const Descriptor directory = beneath_.openParent(path, name, true);
  if (!directory || ::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(status.st_mode)) {
    return std::nullopt;
  }
  status.st_mode = S_IFREG | 0666;
  status.st_size = 0;
  return hostEntryOf(status);
}

bool DosPosix::isDirectoryAt(const std::string& path) {
  const mode_t kind = lastFoundKind_;
  lastFoundKind_ = 0;
  if (kind != 0 && kind != S_IFLNK && path == lastFoundPath_) {
    return kind == S_IFDIR;
  }
  struct stat status {};
  if (!statOpened(beneath_.open(path, O_PATH), status)) {
    // A directory on the way that leads outside the drives: the next lookup in it is refused
    // as access denied, rather than taken as a path that is not there.
    return errno == EACCES;
  }
  return S_ISDIR(status.st_mode);
}

bool DosPosix::isDirectoryEntry(const std::string& path) {
  std::string name;
  const Descriptor directory = beneath_.openParent(path, name);
  struct stat status {};
  return directory && ::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(status.st_mode);
}

// Followed wherever it leads: the system drive's COMMAND.COM is a link to the installed
// interpreter outside it. Only the file's identity and whether it may be run are asked.
std::optional<FileIdentity> DosPosix::programIdentity(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      ::access(path.c_str(), X_OK) != 0) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

DosResult<Handle> DosPosix::openEntry(const Place& where, Access access) {
  const bool writing = access != Access::read;
  Location target;
  const int fd = openExisting(where.full(), openFlags(access) | O_NOCTTY, writing, &target);
  if (fd < 0) {
    // ENOENT here is a dangling link: create makes what it names.
    return failed<Handle>(failErrno(errno == ELOOP ? EACCES : errno, HostCall::access));
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode) || (writing && isReadOnly(status))) {
    ::close(fd);
    return failed<Handle>(fail(DosError::accessDenied));
  }
  return adopt(fd, access, writing ? std::move(target) : Location{});
}

int DosPosix::openExisting(const std::string& path, int flags, bool writing, Location* at) {
  if (!onlyRegularFiles_) {
    return beneath_.open(path, flags, 0, LastLink::follow, writing, at);
  }
  const int fd = beneath_.open(path, flags | O_NONBLOCK, 0, LastLink::follow, writing, at);
  if (fd < 0) {
    // A FIFO without a reader, a socket: what would wait or cannot be a file.
    if (errno == ENXIO || errno == EWOULDBLOCK || errno == EOPNOTSUPP) {
      errno = EACCES;
    }
    return -1;
  }
  struct stat status {};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (!regular || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

DosResult<Handle> DosPosix::createOver(const Place& where, std::uint8_t attrs) {
  Location target;
  bool created = false;
  int fd = openExisting(where.full(), O_RDWR | O_NOCTTY, true, &target);
  if (fd < 0 && errno == ENOENT) {
    // A dangling link within the drives: the file it names is made.
    const mode_t mode = (attrs & attribute::readOnly) != 0 ? 0444 : 0666;
    fd = beneath_.open(where.full(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, mode, LastLink::follow,
                       true, &target);
    created = true;
  }
  if (fd < 0) {
    const int error = errno == ELOOP ? EACCES : errno;
    return failed<Handle>(created ? failErrno(error, HostCall::makeEntry, where.directory)
                                  : failErrno(error, HostCall::access));
  }
  if (created) {
    return adopt(fd, Access::readWrite, std::move(target), true);
  }
  // An existing file is cut to nothing, as long as it may be written.
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode) || isReadOnly(status)) {
    ::close(fd);
    return failed<Handle>(fail(DosError::accessDenied));
  }
  // Another name (a link) of a file open here must not empty it under the handle that is
  // reading it.
  if (isOpenHere(status)) {
    ::close(fd);
    return failed<Handle>(fail(DosError::accessDenied, code(DosError::sharingViolation)));
  }
  auto handle = adopt(fd, Access::readWrite, std::move(target));
  if (!handle.ok()) {
    return handle;
  }
  const DosStatus cut = cutToNothing(files_.at(handle.value));
  if (!cut.ok()) {
    static_cast<void>(close(handle.value));
    return failed<Handle>(cut);
  }
  return handle;
}

DosResult<Handle> DosPosix::createEntry(const Place& where, const std::string& name,
                                        std::uint8_t attrs) {
  const mode_t mode = (attrs & attribute::readOnly) != 0 ? 0444 : 0666;
  Location target;
  // A new file, never one that a link planted under the name leads to.
  const int fd = beneath_.open(where.inDirectory(name), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, mode,
                               LastLink::refuse, true, &target);
  if (fd < 0) {
    return failed<Handle>(failErrno(errno, HostCall::makeEntry, where.directory));
  }
  index_.added(where.directory, name);
  return adopt(fd, Access::readWrite, std::move(target), true);
}

DosStatus DosPosix::removeEntry(const Place& where) {
  std::string name;
  const auto directory = parentOf(where.full(), name, true);
  if (!directory.ok()) {
    return directory.status;
  }
  if (::unlinkat(directory.value.get(), name.c_str(), 0) != 0) {
    return failErrno(errno, HostCall::access);
  }
  waiting_.deleted(where.full());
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
  const auto newDirectory =
      sameDirectory ? DosResult<Descriptor>{} : parentOf(newPath, newName, true);
  if (!newDirectory.ok()) {
    return newDirectory.status;
  }
  if (sameDirectory) {
    newName = name;
  }
  const int source = oldDirectory.value.get();
  const int target = sameDirectory ? source : newDirectory.value.get();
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
  index_.removed(from.directory, from.hostName);
  index_.added(to.directory, name);
  return {};
}

DosStatus DosPosix::makeDirectoryEntry(const Place& where, const std::string& name) {
  std::string made;
  const auto directory = parentOf(where.inDirectory(name), made, true);
  if (!directory.ok()) {
    return directory.status;
  }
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
  if (::unlinkat(directory.value.get(), name.c_str(), AT_REMOVEDIR) != 0) {
    // DOS tells a directory that still holds something by access denied.
    if (errno == ENOTEMPTY || errno == EEXIST) {
      return fail(DosError::accessDenied);
    }
    return failErrno(errno, HostCall::access, where.directory);
  }
  index_.removed(where.directory, where.hostName);
  return {};
}

DosResult<std::uint64_t> DosPosix::freeBytes(const std::string& hostRoot) {
  struct statvfs space {};
  const Descriptor root = beneath_.openDirectory(hostRoot);
  if (!root || ::fstatvfs(root.get(), &space) != 0) {
    return failed<std::uint64_t>(failErrno(errno, HostCall::access));
  }
  return {static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize, {}};
}

DosStatus DosPosix::cutToNothing(OpenFile& file) {
  struct stat status {};
  if (fstat(file.fd, &status) != 0) {
    return failErrno(errno, HostCall::write);
  }
  // Whatever was written before is on disk before these contents give way; flushed here,
  // before a replacement takes a descriptor of its own, so that it needs no more than before.
  if (status.st_size > 0) {
    if (const int error = waiting_.flushAll(); error != 0) {
      return failErrno(error, HostCall::write);
    }
  }
  // Nothing to lose in an empty file, and a file already replaced is the new one. A file with
  // other names is made anew even when empty: a hard link planted under a name that is written
  // (the run's script) must not carry the writes to a file elsewhere.
  const bool otherNames = status.st_nlink > 1;
  if ((status.st_size > 0 || otherNames) && !file.replacement && !file.target.name.empty()) {
    Descriptor directory = beneath_.openDirectoryToRead(file.target.directory, true);
    auto replacement = directory ? beginReplacement(file.fd, std::move(directory), file.target.name)
                                 : std::nullopt;
    if (replacement) {
      file.original = file.fd;
      file.fd = replacement->fd;
      file.replacement = std::move(replacement);
      return {};
    }
    if (otherNames) {
      return fail(DosError::accessDenied);
    }
  }
  file.rewritten = status.st_size > 0;
  if (ftruncate(file.fd, 0) != 0) {
    return failErrno(errno, HostCall::write);
  }
  return {};
}

DosResult<std::uint16_t> DosPosix::read(Handle handle, std::span<std::uint8_t> into) {
  const auto fd = descriptor(handle);
  if (!fd) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  const auto found = files_.find(handle);
  if (found != files_.end() && found->second.access == Access::write) {
    return failed<std::uint16_t>(fail(DosError::accessDenied));
  }
  const std::size_t count = std::min(into.size(), maxTransfer);
  for (;;) {
    const ssize_t got = ::read(*fd, into.data(), count);
    if (got >= 0) {
      return {static_cast<std::uint16_t>(got), {}};
    }
    if (errno != EINTR) {
      return failed<std::uint16_t>(failErrno(errno, HostCall::access));
    }
  }
}

DosResult<std::uint16_t> DosPosix::write(Handle handle, std::span<const std::uint8_t> from) {
  const auto fd = descriptor(handle);
  if (!fd) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  const auto found = files_.find(handle);
  if (found != files_.end() && found->second.access == Access::read) {
    return failed<std::uint16_t>(fail(DosError::accessDenied));
  }
  if (found != files_.end() && found->second.printer) {
    return {print(from), {}};
  }
  if (from.empty()) {
    // A write of nothing cuts a file at its position; on a device it does nothing.
    struct stat status {};
    if (fstat(*fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      return {0, {}};
    }
    const off_t position = lseek(*fd, 0, SEEK_CUR);
    if (position == 0 && found != files_.end()) {
      // Cut at its start, the file is about to be written anew: it is replaced whole.
      const DosStatus cut = cutToNothing(found->second);
      if (!cut.ok()) {
        return failed<std::uint16_t>(cut);
      }
      found->second.written = true;
      return {0, {}};
    }
    if (position < 0 || ftruncate(*fd, position) != 0) {
      return failed<std::uint16_t>(failErrno(errno, HostCall::write));
    }
    return {0, {}};
  }
  if (found != files_.end()) {
    found->second.written = true;
    // Bytes lost to an earlier failure would leave a hole: the new contents stay refused.
    if (found->second.replacement && found->second.writeFailure != 0) {
      return writeOutcome(0, dosCondition(found->second.writeFailure, HostCall::write));
    }
  }
  const std::size_t count = std::min(from.size(), maxTransfer);
  const auto [done, hostErrno] = writeAll(*fd, from.data(), count);
  if (hostErrno != 0 && found != files_.end()) {
    found->second.writeFailure = hostErrno;
  }
  return writeOutcome(
      static_cast<std::uint16_t>(done),
      hostErrno == 0 ? std::nullopt : std::optional(dosCondition(hostErrno, HostCall::write)));
}

DosStatus DosPosix::close(Handle handle) {
  if (handle <= standardError) {
    return closeStandard(handle);
  }
  const auto found = files_.find(handle);
  if (found == files_.end()) {
    return fail(DosError::invalidHandle);
  }
  OpenFile file = std::move(found->second);
  files_.erase(found);
  if (file.replacement || file.written) {
    return closeWritten(file);
  }
  if (::close(file.fd) != 0 && errno != EINTR) {
    return failErrno(errno, HostCall::access);
  }
  return {};
}

DosStatus DosPosix::closeWritten(OpenFile& file) {
  int error = 0;
  if (file.replacement) {
    // New contents that missed a write are incomplete: the old file stays as it was.
    if (file.writeFailure != 0) {
      abandonReplacement(*file.replacement);
      ::close(file.original);
      return failErrno(file.writeFailure, HostCall::access);
    }
    // Whatever was written before is on disk before the new contents take the name.
    error = waiting_.flushAll();
    if (error == 0) {
      error = commitReplacement(*file.replacement, file.target.name);
    } else {
      abandonReplacement(*file.replacement);
    }
    ::close(file.original);
  } else {
    struct stat status {};
    const bool ordinary = fstat(file.fd, &status) == 0 && S_ISREG(status.st_mode);
    if (deferFlushes_ && file.written && ordinary && !file.rewritten && !file.target.name.empty()) {
      if (::close(file.fd) != 0 && errno != EINTR) {
        return failErrno(errno, HostCall::access);
      }
      error = waiting_.add(file.target.full(), status,
                           file.created ? file.target.directory : std::string());
      return error == 0 ? DosStatus{} : failErrno(error, HostCall::access);
    }
    if (file.written && ordinary && ::fsync(file.fd) != 0 && errno != EINVAL) {
      error = errno;
    }
    if (::close(file.fd) != 0 && errno != EINTR && error == 0) {
      error = errno;
    }
    // An entry made and left empty (a file about to be opened again and written, as the run's
    // script is) is not worth a flush of its directory.
    if (file.created && file.written && error == 0) {
      const Descriptor directory = beneath_.openDirectoryToRead(file.target.directory);
      error = directory ? syncDirectory(directory.get()) : errno;
    }
  }
  if (error != 0) {
    return failErrno(error, HostCall::access);
  }
  return {};
}

void DosPosix::enteredRunDirectory(const Place& counter) {
  // Whatever this run would wait for from now on, every later run would wait for as well.
  onlyRegularFiles_ = true;
  // What an earlier run killed while replacing the file left beside it is no one's now.
  const Descriptor directory = beneath_.openDirectoryToRead(counter.directory, true);
  if (directory) {
    removeLeftoverReplacements(directory.get(), counter.hostName.empty()
                                                    ? dos_names::creationName(counter.leaf.written)
                                                    : counter.hostName);
  }
}

DosResult<Handle> DosPosix::openDevice(dos_names::Device device, Access access) {
  const int flags = openFlags(access) | O_CLOEXEC | O_NOCTTY;
  int fd = -1;
  if (device == dos_names::Device::console) {
    fd = ::open("/dev/tty", flags);
    if (fd < 0) {
      // No terminal (a cron job): the console is what standard input and output are.
      fd = ::fcntl(access == Access::read ? STDIN_FILENO : STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    }
  } else {
    fd = ::open("/dev/null", flags);
  }
  if (fd < 0) {
    return failed<Handle>(failErrno(errno, HostCall::access));
  }
  auto opened = adopt(fd, access);
  if (opened.ok() && device == dos_names::Device::printer) {
    files_[opened.value].printer = true;
  }
  return opened;
}

Access DosPosix::accessOf(Handle handle) const {
  const auto found = files_.find(handle);
  return found == files_.end() ? Access::readWrite : found->second.access;
}

DosResult<std::uint32_t> DosPosix::seek(Handle handle, std::int32_t offset, SeekOrigin origin) {
  const auto fd = descriptor(handle);
  if (!fd) {
    return failed<std::uint32_t>(fail(DosError::invalidHandle));
  }
  const int whence = origin == SeekOrigin::start     ? SEEK_SET
                     : origin == SeekOrigin::current ? SEEK_CUR
                                                     : SEEK_END;
  const off_t position = ::lseek(*fd, offset, whence);
  if (position < 0) {
    if (errno == ESPIPE) {
      return {0, {}};  // a device has no position; DOS's call succeeds all the same
    }
    return failed<std::uint32_t>(failErrno(errno, HostCall::access));
  }
  return {static_cast<std::uint32_t>(position), {}};
}

DosResult<Handle> DosPosix::duplicateHandle(Handle handle) {
  const auto fd = descriptor(handle);
  if (!fd) {
    return failed<Handle>(fail(DosError::invalidHandle));
  }
  const int copy = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) {
    return failed<Handle>(failErrno(errno, HostCall::access));
  }
  const bool printer = files_.contains(handle) && files_.at(handle).printer;
  auto duplicated = adopt(copy, accessOf(handle));
  if (duplicated.ok()) {
    files_[duplicated.value].printer = printer;
  }
  return duplicated;
}

DosStatus DosPosix::forceDuplicateHandle(Handle source, Handle target) {
  const auto fd = descriptor(source);
  if (!fd) {
    return fail(DosError::invalidHandle);
  }
  if (target > standardError) {
    return fail(DosError::invalidHandle);
  }
  if (*fd != target && ::dup2(*fd, target) < 0) {
    return failErrno(errno, HostCall::access);
  }
  standardClosed_[target] = false;
  return {};
}

DosResult<Handle> DosPosix::createTemporary() {
  const char* variable = std::getenv("TMPDIR");
  const std::string directory = variable != nullptr && *variable != '\0' ? variable : "/tmp";
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // File systems without unnamed files: a named one, unlinked at once.
    std::string name = directory + "/brixsel-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      ::unlink(name.c_str());
    }
  }
  if (fd < 0) {
    return failed<Handle>(failErrno(errno, HostCall::makeEntry));
  }
  return adopt(fd, Access::readWrite);
}

DosResult<std::uint16_t> DosPosix::deviceInformation(Handle handle) {
  const auto fd = descriptor(handle);
  if (!fd) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  if (isatty(*fd) != 0) {
    return {
        static_cast<std::uint16_t>(device::isDevice | device::consoleInput | device::consoleOutput),
        {}};
  }
  struct stat status {};
  if (fstat(*fd, &status) == 0 && S_ISREG(status.st_mode)) {
    return {0, {}};  // a file; DOS's drive number bits stay 0
  }
  return {device::isDevice, {}};
}

void DosPosix::directConsoleOutput(std::string_view bytes) {
  writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace host
