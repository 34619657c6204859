#include "host/dos/posix/directory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace host {
namespace {

// File times come from a clock that advances in ticks and lags the wall clock by up to one;
// two ticks of it cover any change that could still carry a time already seen.
long racyWindowNs() {
  static const long window = [] {
    timespec tick{};
    clock_getres(CLOCK_REALTIME_COARSE, &tick);
    const long ns = static_cast<long>(tick.tv_sec) * 1'000'000'000 + tick.tv_nsec;
    return 2 * std::max(ns, 1'000'000L);
  }();
  return window;
}

// Reading a directory costs about this many bytes of its size per entry on the usual file
// systems, and one probe for a spelling about as much as reading this many entries.
constexpr std::uint64_t bytesPerEntry = 24;
constexpr std::uint64_t probeCostInEntries = 32;

// 0 when `name` is an entry of `directory`, ENOENT when it is not, or the errno that keeps the
// directory from telling; `kind` gets the entry's kind when it is one.
int entryStatus(const std::string& directory, const std::string& name, mode_t* kind = nullptr) {
  struct stat status {};
  if (fstatat(AT_FDCWD, (directory + '/' + name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (kind != nullptr) {
      *kind = status.st_mode & S_IFMT;
    }
    return 0;
  }
  return errno == ENOTDIR ? ENOENT : errno;
}

bool entryExists(const std::string& directory, const std::string& name) {
  return entryStatus(directory, name) == 0;
}

// False with errno set when `directory` is none.
bool statDirectory(const std::string& directory, struct stat& status) {
  if (stat(directory.c_str(), &status) != 0) {
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

Lookup absent() { return {}; }
Lookup foundAs(std::string name) { return {std::move(name), 0, 0}; }
Lookup unanswered(int error) { return {std::nullopt, error, 0}; }

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether `modified` lies so close to `now` that a change still to come could carry it too.
bool isRacy(const timespec& modified, const timespec& now) {
  const long long modifiedNs =
      static_cast<long long>(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
  const long long nowNs = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  return modifiedNs + racyWindowNs() >= nowNs;
}

struct DirectoryCloser {
  void operator()(DIR* stream) const { closedir(stream); }
};

timespec wallClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// The preference among host spellings of one DOS name: the name all in upper case, else all
// in lower case, else the lowest in byte order.
bool isAllUpper(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool isAllLower(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool preferred(std::string_view candidate, std::string_view current) {
  if (isAllUpper(current)) {
    return false;
  }
  if (isAllUpper(candidate)) {
    return true;
  }
  if (isAllLower(current)) {
    return false;
  }
  if (isAllLower(candidate)) {
    return true;
  }
  return candidate < current;
}

}  // namespace

Lookup DirectoryIndex::lookUp(const std::string& directory, const dos_names::Component& name) {
  const std::string lower = dos_names::toLower(name.upper);
  for (const std::string* spelling : {&name.upper, &lower}) {
    mode_t kind = 0;
    const int status = entryStatus(directory, *spelling, &kind);
    if (status == 0) {
      Lookup found = foundAs(*spelling);
      found.kind = kind;
      return found;
    }
    if (status != ENOENT) {
      return unanswered(status);
    }
  }
  struct stat status {};
  if (!statDirectory(directory, status)) {
    const int error = errno;
    directories_.erase(directory);
    return error == ENOENT || error == ENOTDIR ? absent() : unanswered(error);
  }
  if (Entries* index = unchangedIndex(directory, status)) {
    if (const auto found = index->names.find(name.upper)) {
      if (entryExists(directory, std::string(*found))) {
        return foundAs(std::string(*found));
      }
      directories_.erase(directory);  // the index contradicts the directory
    } else if (!index->racy) {
      return absent();
    }
  }
  if (probingIsCheaper(status, name.upper)) {
    return probeSpellings(directory, name.upper);
  }
  int error = 0;
  Entries* index = rescan(directory, &error);
  if (index == nullptr) {
    // A directory that may be searched but not read still answers for each spelling.
    return error == EACCES ? probeSpellings(directory, name.upper) : unanswered(error);
  }
  const auto found = index->names.find(name.upper);
  if (!found) {
    return absent();
  }
  return foundAs(std::string(*found));
}

bool DirectoryIndex::forEach(
    const std::string& directory,
    const std::function<void(const std::string&, const std::string&)>& visit) {
  Entries* index = completeIndex(directory);
  if (index == nullptr) {
    return false;
  }
  index->names.forEach([&](std::string_view hostName) {
    visit(dos_names::toUpper(hostName), std::string(hostName));
  });
  return true;
}

void DirectoryIndex::added(const std::string& directory, const std::string& hostName) {
  const auto found = directories_.find(directory);
  if (found == directories_.end() || !dos_names::isValidName(hostName)) {
    return;
  }
  found->second.names.insert(hostName, preferred);
  refreshTime(directory, found->second);
}

void DirectoryIndex::removed(const std::string& directory, const std::string& hostName) {
  const auto found = directories_.find(directory);
  if (found == directories_.end()) {
    return;
  }
  Entries& index = found->second;
  if (index.names.isAmbiguous(hostName)) {
    // Another spelling may take its place: read the directory again when next needed.
    directories_.erase(found);
    return;
  }
  index.names.erase(hostName);
  refreshTime(directory, index);
}

DirectoryIndex::Entries* DirectoryIndex::unchangedIndex(const std::string& directory,
                                                        const struct stat& status) {
  const auto found = directories_.find(directory);
  if (found == directories_.end()) {
    return nullptr;
  }
  const Entries& index = found->second;
  const bool unchanged = index.device == status.st_dev && index.inode == status.st_ino &&
                         sameTime(index.modified, status.st_mtim);
  return unchanged ? &found->second : nullptr;
}

DirectoryIndex::Entries* DirectoryIndex::rescan(const std::string& directory, int* error) {
  Entries& index = directories_[directory];
  const int failure = scan(directory, index);
  if (failure != 0) {
    directories_.erase(directory);
    if (error != nullptr) {
      *error = failure;
    }
    return nullptr;
  }
  return &index;
}

DirectoryIndex::Entries* DirectoryIndex::completeIndex(const std::string& directory) {
  struct stat status {};
  if (!statDirectory(directory, status)) {
    directories_.erase(directory);
    return nullptr;
  }
  Entries* index = unchangedIndex(directory, status);
  if (index != nullptr && !index->racy) {
    return index;
  }
  return rescan(directory);
}

bool DirectoryIndex::probingIsCheaper(const struct stat& directory, std::string_view dosName) {
  const auto letters =
      std::count_if(dosName.begin(), dosName.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  const std::uint64_t spellings = std::uint64_t{1} << letters;
  const auto entries = static_cast<std::uint64_t>(directory.st_size) / bytesPerEntry;
  return entries >= probeCostInEntries * spellings;
}

Lookup DirectoryIndex::probeSpellings(const std::string& directory, const std::string& dosName) {
  ++probes_;
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < dosName.size(); ++i) {
    if (dosName[i] >= 'A' && dosName[i] <= 'Z') {
      letters.push_back(i);
    }
  }
  // Counting up with the leftmost letter as the highest bit (set: lower case) visits the
  // spellings in byte order, so the first one there is the lowest. The all upper and all
  // lower spellings come first and last and were tried already.
  const std::uint64_t count = std::uint64_t{1} << letters.size();
  std::string spelling = dosName;
  for (std::uint64_t mask = 1; mask + 1 < count; ++mask) {
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      const bool lower = ((mask >> (letters.size() - 1 - bit)) & 1) != 0;
      const char c = dosName[letters[bit]];
      spelling[letters[bit]] = lower ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const int status = entryStatus(directory, spelling);
    if (status == 0) {
      return foundAs(spelling);
    }
    if (status != ENOENT) {
      return unanswered(status);
    }
  }
  return absent();
}

int DirectoryIndex::scan(const std::string& directory, Entries& into) {
  const timespec started = wallClock();
  std::unique_ptr<DIR, DirectoryCloser> stream(opendir(directory.c_str()));
  if (!stream) {
    return errno;
  }
  struct stat status {};
  if (fstat(dirfd(stream.get()), &status) != 0) {
    return errno;
  }
  ++scans_;
  into.names.clear();
  into.device = status.st_dev;
  into.inode = status.st_ino;
  into.modified = status.st_mtim;
  into.racy = isRacy(status.st_mtim, started);
  for (;;) {
    // readdir ends the same way at the end and on a failed read; only errno tells them apart,
    // and a listing cut short must not stand for the whole directory (a packet that is there
    // would be taken for gone).
    errno = 0;
    const dirent* entry = readdir(stream.get());
    if (entry == nullptr) {
      return errno;
    }
    const std::string_view name(entry->d_name);
    if (!dos_names::isValidName(name)) {
      continue;
    }
    into.names.insert(name, preferred);
  }
}

void DirectoryIndex::refreshTime(const std::string& directory, Entries& index) {
  struct stat status {};
  if (!statDirectory(directory, status) || status.st_ino != index.inode ||
      status.st_dev != index.device) {
    directories_.erase(directory);
    return;
  }
  index.modified = status.st_mtim;
  index.racy = true;  // changed just now, by this process
}

}  // namespace host
