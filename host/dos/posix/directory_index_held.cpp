#include <sys/resource.h>

#include "host/dos/posix/directory_index.h"
#include "host/dos/posix/directory_index_detail.h"

// The held directory and this process's own changes: what the run made or removed is kept, so
// that neither asks the directory again.
namespace host {

using namespace directory_index_detail;

namespace {

// As many handles as a run may have before the held directory keeps a descriptor of its own.
constexpr rlim_t kHandlesToKeepOne = 64;

}  // namespace

void DirectoryIndex::refreshHeldTime(const std::string& directory) {
  struct stat status {};
  if (refreshLater_) {
    return;
  }
  if (isHeld(directory) && !held_.known.empty() && statNow(directory, status)) {
    held_.modified = status.st_mtim;
    toldHeld(status);
  }
}

Descriptor DirectoryIndex::openForLookup(const std::string& directory) {
  if (isHeld(directory) && held_.fd) {
    return Descriptor::borrowed(held_.fd.get());
  }
  return beneath_.openDirectoryToRead(directory);
}

bool DirectoryIndex::statNow(const std::string& directory, struct stat& status) {
  if (isHeld(directory) && held_.fd) {
    return statDirectory(held_.fd.get(), status);
  }
  const Descriptor opened = beneath_.openDirectory(directory);
  return opened && statDirectory(opened.get(), status);
}

void DirectoryIndex::handOver() {
  if (held_.path.empty()) {
    return;
  }
  directories_.erase(held_.path);
  Descriptor fd = std::move(held_.fd);
  const std::string path = held_.path;
  held_ = Held{};
  held_.path = path;
  held_.fd = std::move(fd);
}

void DirectoryIndex::hold(const std::string& directory) {
  held_ = Held{};
  held_.path = directory;
  // Its descriptor is kept for the lookups only where handles are plenty: a run short of them
  // has as many as before. Files are still opened by their path beneath the drive.
  rlimit handles{};
  if (::getrlimit(RLIMIT_NOFILE, &handles) == 0 && handles.rlim_cur >= kHandlesToKeepOne) {
    held_.fd = beneath_.openDirectoryToRead(directory, true);
  }
}

void DirectoryIndex::added(const std::string& directory, const std::string& hostName) {
  if (isHeld(directory) && dos_names::isValidName(hostName)) {
    held_.own[dos_names::toUpper(hostName)] = hostName;
    held_.known.erase(dos_names::toUpper(hostName));
  }
  const auto found = directories_.find(directory);
  if (found == directories_.end() || !dos_names::isValidName(hostName)) {
    refreshHeldTime(directory);
    return;
  }
  found->second.names.insert(hostName, preferred);
  refreshTime(directory, found->second);
}

void DirectoryIndex::removed(const std::string& directory, const std::string& hostName) {
  const auto found = directories_.find(directory);
  const bool ambiguous = found != directories_.end() && found->second.names.isAmbiguous(hostName);
  if (isHeld(directory) && dos_names::isValidName(hostName)) {
    // Without an index a second spelling of the same name is taken to be absent: two host
    // names for one DOS name in the run's own directory are nothing a run makes.
    held_.known.erase(dos_names::toUpper(hostName));
    if (ambiguous) {
      held_.own.erase(dos_names::toUpper(hostName));
    } else {
      held_.own[dos_names::toUpper(hostName)] = std::nullopt;
    }
  }
  if (found == directories_.end()) {
    refreshHeldTime(directory);
    return;
  }
  Entries& index = found->second;
  if (ambiguous) {
    // Another spelling may take its place: read the directory again when next needed.
    directories_.erase(found);
    return;
  }
  index.names.erase(hostName);
  refreshTime(directory, index);
}

void DirectoryIndex::renamed(const std::string& fromDirectory, const std::string& from,
                             const std::string& toDirectory, const std::string& to) {
  refreshLater_ = fromDirectory == toDirectory;
  removed(fromDirectory, from);
  refreshLater_ = false;
  added(toDirectory, to);
}

bool DirectoryIndex::readHeld(off_t smallSize,
                              const std::function<void(std::string_view)>& others) {
  if (held_.path.empty()) {
    return false;
  }
  const Descriptor opened = openForLookup(held_.path);
  struct stat status {};
  if (!opened || !tellHeld(held_.path, opened, status) || status.st_size > smallSize) {
    return false;
  }
  if (scan(opened, status, directories_[held_.path], &others) != 0) {
    directories_.erase(held_.path);
    return false;
  }
  return true;
}

void DirectoryIndex::refreshTime(const std::string& directory, Entries& index) {
  struct stat status {};
  if (refreshLater_) {
    return;
  }
  if (!statNow(directory, status) || status.st_ino != index.inode ||
      status.st_dev != index.device) {
    directories_.erase(directory);
    return;
  }
  index.modified = status.st_mtim;
  if (isHeld(directory)) {
    // What was known still holds: only this process changed it.
    held_.modified = status.st_mtim;
    toldHeld(status);
    return;
  }
  index.racy = true;  // changed just now, by this process
}

}  // namespace host
