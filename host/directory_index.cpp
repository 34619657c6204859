/*
 * Answers case-insensitive name lookups with direct stat calls first and a cached listing after
 * that. Lookups and listings reach the cache through entries(), which compares the stored device,
 * inode and modification time with the directory's and has scan() rebuild the listing when they
 * differ or the caller wants stricter proof. added() and removed() patch a cached listing and then
 * adopt the directory's new time, so they have to be called after the change on disk.
 */
#include "host/directory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>

#include <memory>

namespace host {
namespace {

// File times come from a clock that advances in ticks and may lag the wall clock by one;
// 20 ms covers the coarsest tick Linux uses (10 ms) twice over.
constexpr long racyWindowNs = 20'000'000;

bool entryExists(const std::string& directory, const std::string& name) {
  // A symbolic link counts as an entry even when its target is missing, just as readdir lists it;
  // any stat failure reads as absent.
  struct stat status {};
  return fstatat(AT_FDCWD, (directory + '/' + name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool statDirectory(const std::string& directory, struct stat& status) {
  return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether `modified` lies so close to `now` that a change still to come could carry it too.
bool isRacy(const timespec& modified, const timespec& now) {
  // With the 20 ms window, a directory modified at 5.000 s and read at 5.015 s is racy (5.020 >=
  // 5.015), and one read at 5.021 s is not. A modification time in the future also counts as racy.
  const long long modifiedNs =
      static_cast<long long>(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
  const long long nowNs = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  return modifiedNs + racyWindowNs >= nowNs;
}

struct DirectoryCloser {
  void operator()(DIR* stream) const { closedir(stream); }
};

timespec wallClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// The preference among host names of one DOS name: upper case, lower case, lowest bytes.
bool preferred(const std::string& candidate, const std::string& current,
               const std::string& dosName) {
  // A strict ranking makes the winner independent of the order in which readdir delivers names:
  // README beats readme, which beats ReadMe, which beats Readme because 'M' sorts below 'm'.
  if (current == dosName) {
    return false;
  }
  if (candidate == dosName) {
    return true;
  }
  const std::string lower = dos_names::toLower(dosName);
  if (current == lower) {
    return false;
  }
  if (candidate == lower) {
    return true;
  }
  return candidate < current;
}

}  // namespace

std::optional<std::string> DirectoryIndex::find(const std::string& directory,
                                                const dos_names::Component& name) {
  if (entryExists(directory, name.upper)) {
    return name.upper;
  }
  const std::string lower = dos_names::toLower(name.upper);
  if (lower != name.upper && entryExists(directory, lower)) {
    return lower;
  }
  const std::uint64_t scansBefore = scans_;
  Entries* index = entries(directory, Reread::ifChanged);
  if (index == nullptr) {
    return std::nullopt;
  }
  // A directory read during this lookup is as current as reading can make it.
  const bool justRead = scans_ != scansBefore;
  const auto found = index->byDosName.find(name.upper);
  if (found != index->byDosName.end()) {
    // An unchanged time does not prove that the indexed entry is still there, so an index not read
    // during this call is confirmed with a stat.
    if (justRead || entryExists(directory, found->second)) {
      return found->second;
    }
    index = entries(directory, Reread::always);
  } else if (index->racy && !justRead) {
    index = entries(directory, Reread::ifChangedOrRacy);
  } else {
    return std::nullopt;
  }
  if (index == nullptr) {
    return std::nullopt;
  }
  // The second entries() call may have rebuilt the map, which invalidates the earlier iterator, so
  // the name is looked up afresh.
  const auto again = index->byDosName.find(name.upper);
  if (again == index->byDosName.end()) {
    return std::nullopt;
  }
  return again->second;
}

bool DirectoryIndex::exists(const std::string& directory, const dos_names::Component& name) {
  // Any spelling that is there proves the name there, whichever entry find() would choose.
  if (name.written != name.upper && entryExists(directory, name.written)) {
    return true;
  }
  return find(directory, name).has_value();
}

bool DirectoryIndex::forEach(
    const std::string& directory,
    const std::function<void(const std::string&, const std::string&)>& visit) {
  Entries* index = entries(directory, Reread::ifChangedOrRacy);
  if (index == nullptr) {
    return false;
  }
  // visit must not call back into this object for the same directory: a rescan, added() or
  // removed() could change the map under this loop.
  for (const auto& [dosName, hostName] : index->byDosName) {
    visit(dosName, hostName);
  }
  return true;
}

void DirectoryIndex::added(const std::string& directory, const std::string& hostName) {
  const auto found = directories_.find(directory);
  if (found == directories_.end() || !dos_names::isValidName(hostName)) {
    return;
  }
  Entries& index = found->second;
  const std::string dosName = dos_names::toUpper(hostName);
  auto [slot, inserted] = index.byDosName.try_emplace(dosName, hostName);
  // Adding the spelling already indexed changes nothing here; a different spelling marks the name
  // ambiguous, which later makes removed() drop the whole index.
  if (!inserted && slot->second != hostName) {
    index.ambiguous.insert(dosName);
    if (preferred(hostName, slot->second, dosName)) {
      slot->second = hostName;
    }
  }
  refreshTime(directory, index);
}

void DirectoryIndex::removed(const std::string& directory, const std::string& hostName) {
  const auto found = directories_.find(directory);
  if (found == directories_.end()) {
    return;
  }
  Entries& index = found->second;
  const std::string dosName = dos_names::toUpper(hostName);
  if (index.ambiguous.contains(dosName)) {
    // Another spelling may take its place: read the directory again when next needed.
    directories_.erase(found);
    return;
  }
  const auto slot = index.byDosName.find(dosName);
  if (slot != index.byDosName.end() && slot->second == hostName) {
    index.byDosName.erase(slot);
  }
  refreshTime(directory, index);
}

DirectoryIndex::Entries* DirectoryIndex::entries(const std::string& directory, Reread reread) {
  struct stat status {};
  if (!statDirectory(directory, status)) {
    directories_.erase(directory);
    return nullptr;
  }
  // A first visit creates an entry with zero device and inode, which fails the comparison below
  // and leads to a scan. References into an unordered_map survive rehashing, so the returned
  // pointer stays good until this directory is erased.
  Entries& index = directories_[directory];
  const bool unchanged = index.device == status.st_dev && index.inode == status.st_ino &&
                         sameTime(index.modified, status.st_mtim);
  const bool current = reread == Reread::ifChanged         ? unchanged
                       : reread == Reread::ifChangedOrRacy ? unchanged && !index.racy
                                                           : false;
  if (current) {
    return &index;
  }
  if (!scan(directory, index)) {
    directories_.erase(directory);
    return nullptr;
  }
  return &index;
}

bool DirectoryIndex::scan(const std::string& directory, Entries& into) {
  // The clock is read before the directory, and the directory's time before its entries: a change
  // made during the loop then either carries a later time or falls within the racy window, so a
  // later lookup can notice it.
  const timespec started = wallClock();
  std::unique_ptr<DIR, DirectoryCloser> stream(opendir(directory.c_str()));
  if (!stream) {
    return false;
  }
  struct stat status {};
  if (fstat(dirfd(stream.get()), &status) != 0) {
    return false;
  }
  ++scans_;
  into.byDosName.clear();
  into.ambiguous.clear();
  into.device = status.st_dev;
  into.inode = status.st_ino;
  into.modified = status.st_mtim;
  into.racy = isRacy(status.st_mtim, started);
  while (const dirent* entry = readdir(stream.get())) {
    const std::string_view name(entry->d_name);
    if (!dos_names::isValidName(name)) {
      continue;
    }
    std::string dosName = dos_names::toUpper(name);
    auto [slot, inserted] = into.byDosName.try_emplace(std::move(dosName), name);
    if (!inserted) {
      into.ambiguous.insert(slot->first);
      if (preferred(std::string(name), slot->second, slot->first)) {
        slot->second = std::string(name);
      }
    }
  }
  return true;
}

void DirectoryIndex::refreshTime(const std::string& directory, Entries& index) {
  struct stat status {};
  if (!statDirectory(directory, status) || status.st_ino != index.inode ||
      status.st_dev != index.device) {
    directories_.erase(directory);
    return;
  }
  // The adopted time may also cover a change another process made since the last check; the racy
  // mark makes the next miss or listing read the directory again.
  index.modified = status.st_mtim;
  index.racy = true;  // changed just now, by this process
}

}  // namespace host
