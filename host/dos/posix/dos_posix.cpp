#include "host/dos/posix/dos_posix.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "host/dos/posix/resolved_path.h"

namespace host {

std::vector<Beneath::Root> DosPosix::rootsOf(const DriveTable& drives) {
  std::vector<Beneath::Root> roots;
  for (std::uint8_t drive = 0; drive < DriveTable::driveCount; ++drive) {
    if (drives.exists(drive)) {
      roots.push_back({drives.hostRoot(drive), !drives.isReadOnly(drive)});
    }
  }
  // The system drive's COMMAND.COM is a link to the installed interpreter beside the programs.
  if (drives.exists(DriveTable::systemDrive)) {
    // Z:'s directory is canonical already: the link is read, and where it leads looked at.
    if (const auto real = resolvedEntry(drives.hostRoot(DriveTable::systemDrive), "command.com")) {
      roots.push_back({*real, false, true});
    }
  }
  return roots;
}

DosPosix::DosPosix(DriveTable drives)
    : DriveDos(std::move(drives)),
      beneath_(rootsOf(drives_)),
      index_(beneath_),
      waiting_(beneath_) {
  // Within lockDirectoryOf()'s call, the directory its checks opened is lent again.
  runLockFile().setDirectoryOpener([this](const std::string& directory, bool& lent) {
    Descriptor opened = beneath_.openDirectory(directory);
    lent = opened.isBorrowed();
    return opened.release();
  });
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

DosStatus DosPosix::failAs(const DosStatus& failure, HostCall call) {
  if (const int hostErrno = errnoOf(failure); hostErrno != 0) {
    return failErrno(hostErrno, call);
  }
  DosStatus refused = fail(failure.error);
  refused.critical = failure.critical;
  refused.onCharacterDevice = failure.onCharacterDevice;
  return refused;
}

DosStatus DosPosix::refuse(DosError error, HostCause cause) {
  DosStatus refused = fail(error);
  refused.cause = cause;
  return refused;
}

DosResult<Descriptor> DosPosix::parentOf(const std::string& path, std::string& name, bool writing,
                                         Location* at) {
  Descriptor directory = beneath_.openParent(path, name, writing, at);
  if (!directory) {
    return failed<Descriptor>(failErrno(errno, HostCall::access));
  }
  return {std::move(directory), {}};
}

DosResult<std::uint64_t> DosPosix::freeBytes(const std::string& hostRoot) {
  struct statvfs space {};
  const Descriptor root = beneath_.openDirectory(hostRoot);
  if (!root || ::fstatvfs(root.get(), &space) != 0) {
    return failed<std::uint64_t>(failErrno(errno, HostCall::access));
  }
  return {static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize, {}};
}

RunLockTry DosPosix::lockDirectoryOf(std::string_view path) {
  // Its lookups, its checks, the lock file and the held directory's lookups from then on
  // start from the one descriptor of the directory that this call resolves.
  const Beneath::Call call(beneath_);
  return DriveDos::lockDirectoryOf(path);
}

void DosPosix::enteredRunDirectory(const Place& counter) {
  // Whatever this run would wait for from now on, every later run would wait for as well.
  onlyRegularFiles_ = true;
  // What an earlier run killed while replacing the file left beside it is no one's now. Lent
  // from this call, read from its start: its lookups may have read it already.
  const std::string name =
      counter.hostName.empty() ? dos_names::creationName(counter.leaf.written) : counter.hostName;
  const Descriptor directory = beneath_.openDirectoryToRead(counter.directory);
  if (!runLockWanted()) {
    if (directory && (!directory.isBorrowed() || ::lseek(directory.get(), 0, SEEK_SET) == 0)) {
      removeLeftoverReplacements(directory.get(), name);
    }
    return;
  }
  // Under the lock no other run changes the directory: its lookups may keep what they learn.
  // (The call's descriptor `directory` lent above stays open, now as the held one.)
  index_.hold(counter.directory);
  if (directory) {
    removeLeftoversOnce(directory.get(), counter.directory, name);
  }
}

void DosPosix::removeLeftoversOnce(int directory, const std::string& path,
                                   const std::string& name) {
  // The one read of the directory makes the held index as well, which the packet's lookups
  // then answer from.
  std::vector<std::string> present;
  const bool read = index_.readHeld(kSmallDirectoryForLeftovers, [&](std::string_view entry) {
    if (isLeftoverOf(entry, name)) {
      present.emplace_back(entry);
    }
  });
  if (!read) {
    present = allLeftoverNames(name);
  }
  if (removeLeftovers(directory, present)) {
    // The directory's time moved on by this process alone: what the index knows still holds.
    index_.removed(path, present.front());
  }
}

}  // namespace host
