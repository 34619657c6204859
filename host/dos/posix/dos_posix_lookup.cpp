#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos/posix/beneath_paths.h"
#include "host/dos/posix/dos_posix.h"
#include "host/dos/posix/stat_entries.h"

namespace host {

DosResult<std::optional<std::string>> DosPosix::findEntry(const std::string& directory,
                                                          const dos_names::Component& name) {
  Lookup found = index_.lookUp(directory, name);
  lastFoundKind_ = 0;
  if (!found.answered()) {
    return failed<std::optional<std::string>>(failErrno(found.error, HostCall::access));
  }
  if (found.name && found.kind != 0) {
    // Into the kept buffer: one allocation for the run rather than one a lookup.
    lastFoundPath_.assign(directory);
    lastFoundPath_ += '/';
    lastFoundPath_ += *found.name;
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
  // What this call looked at already answers; in a directory the call resolved already, the
  // entry itself answers unless it is a link.
  std::string name;
  if (lookedAt_.call != 0 && lookedAt_.call == beneath_.currentCall() && lookedAt_.path == path) {
    return hostEntryOf(lookedAt_.status);
  }
  if (beneath_.keeps(path_text::parentOf(path))) {
    const Descriptor directory = beneath_.openParent(path, name);
    if (directory) {
      const bool told = ::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
      if (told && !S_ISLNK(status.st_mode)) {
        return hostEntryOf(status);
      }
      if (!told && errno == ENOENT) {
        return std::nullopt;
      }
    }
  }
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

}  // namespace host
