#include "host/dos/posix/directory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// As many handles as a run may have before the held directory keeps a descriptor of its own.
constexpr rlim_t kHandlesToKeepOne = 64;

// 0 when `name` is an entry of `directory`, ENOENT when it is not, or the errno that keeps the
// directory from telling; `kind` gets the entry's kind when it is one.
int entryStatus(int directory, const std::string& name, mode_t* kind = nullptr) {
  struct stat status {};
  if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (kind != nullptr) {
      *kind = status.st_mode & S_IFMT;
    }
    return 0;
  }
  return errno == ENOTDIR ? ENOENT : errno;
}

// False with errno set when `directory` cannot be told.
bool statDirectory(int directory, struct stat& status) { return fstat(directory, &status) == 0; }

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
  // The held directory itself, on every path into it: its lock is held inside it.
  if (const std::size_t slash = held_.path.find_last_of('/');
      slash != std::string::npos && directory == held_.path.substr(0, slash == 0 ? 1 : slash) &&
      dos_names::toUpper(std::string_view(held_.path).substr(slash + 1)) == name.upper) {
    Lookup found = foundAs(held_.path.substr(slash + 1));
    found.kind = S_IFDIR;
    return found;
  }
  const bool held = isHeld(directory);
  if (held) {
    // Made or removed here by this process, under the lock: nobody else's run changed it.
    if (const auto own = held_.own.find(name.upper); own != held_.own.end()) {
      return own->second ? foundAs(*own->second) : absent();
    }
  }
  const Descriptor opened = openForLookup(directory);
  if (!opened) {
    const int error = errno;
    directories_.erase(directory);
    return error == ENOENT || error == ENOTDIR ? absent() : unanswered(error);
  }
  struct stat status {};
  bool told = false;
  auto tell = [&] {
    told_ = wallClock();
    told = statDirectory(opened.get(), status);
    if (!told) {
      directories_.erase(directory);
    }
    return told;
  };
  // A current index of the held directory answers with one call, whatever the spelling.
  if (held && directories_.contains(directory)) {
    if (!tell()) {
      return unanswered(errno);
    }
    if (auto answer = fromIndex(directory, opened.get(), status, name.upper)) {
      return *answer;
    }
  }
  const std::string lower = dos_names::toLower(name.upper);
  for (const std::string* spelling : {&name.upper, &lower}) {
    mode_t kind = 0;
    const int found = entryStatus(opened.get(), *spelling, &kind);
    if (found == 0) {
      Lookup answer = foundAs(*spelling);
      answer.kind = kind;
      return answer;
    }
    if (found != ENOENT) {
      return unanswered(found);
    }
  }
  if (!told && !tell()) {
    return unanswered(errno);
  }
  if (held) {
    if (auto known = knownInHeld(status, name.upper)) {
      return *known;
    }
  }
  if (auto answer = fromIndex(directory, opened.get(), status, name.upper)) {
    return *answer;
  }
  if (probingIsCheaper(status, name.upper)) {
    Lookup probed = probeSpellings(opened.get(), name.upper);
    if (held && probed.answered() && !probed.name) {
      held_.absent.insert(name.upper);
    }
    return probed;
  }
  int error = 0;
  Entries* index = rescan(directory, opened, status, &error);
  if (index == nullptr) {
    // A directory that may be searched but not read still answers for each spelling.
    return error == EACCES ? probeSpellings(opened.get(), name.upper) : unanswered(error);
  }
  const auto found = index->names.find(name.upper);
  if (!found) {
    return absent();
  }
  return foundAs(std::string(*found));
}

std::optional<Lookup> DirectoryIndex::fromIndex(const std::string& directory, int opened,
                                                const struct stat& status,
                                                const std::string& dosName) {
  Entries* index = unchangedIndex(directory, status);
  if (index == nullptr) {
    return std::nullopt;
  }
  if (const auto found = index->names.find(dosName)) {
    std::string hostName(*found);
    mode_t kind = 0;
    if (entryStatus(opened, hostName, &kind) == 0) {
      Lookup answer = foundAs(std::move(hostName));
      answer.kind = kind;
      return answer;
    }
    directories_.erase(directory);  // the index contradicts the directory
    return std::nullopt;
  }
  // Under the lock a change within the same tick can only be this process's own, which the
  // index has already.
  if (!index->racy || isHeld(directory)) {
    return absent();
  }
  return std::nullopt;
}

std::optional<Lookup> DirectoryIndex::knownInHeld(const struct stat& status,
                                                  const std::string& dosName) {
  if (!sameTime(held_.modified, status.st_mtim)) {
    held_.absent.clear();
    held_.modified = status.st_mtim;
    return std::nullopt;
  }
  if (held_.absent.contains(dosName)) {
    return absent();
  }
  return std::nullopt;
}

void DirectoryIndex::refreshHeldTime(const std::string& directory) {
  struct stat status {};
  if (isHeld(directory) && !held_.absent.empty() && statNow(directory, status)) {
    held_.modified = status.st_mtim;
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

bool DirectoryIndex::forEach(
    const std::string& directory,
    const std::function<void(const std::string&, const std::string&)>& visit) {
  const Descriptor opened = openForLookup(directory);
  Entries* index = opened ? completeIndex(directory, opened) : nullptr;
  if (index == nullptr) {
    return false;
  }
  index->names.forEach([&](std::string_view hostName) {
    visit(dos_names::toUpper(hostName), std::string(hostName));
  });
  return true;
}

void DirectoryIndex::added(const std::string& directory, const std::string& hostName) {
  if (isHeld(directory) && dos_names::isValidName(hostName)) {
    held_.own[dos_names::toUpper(hostName)] = hostName;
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

DirectoryIndex::Entries* DirectoryIndex::unchangedIndex(const std::string& directory,
                                                        const struct stat& status) {
  const auto found = directories_.find(directory);
  if (found == directories_.end()) {
    return nullptr;
  }
  Entries& index = found->second;
  const bool unchanged = index.device == status.st_dev && index.inode == status.st_ino &&
                         sameTime(index.modified, status.st_mtim);
  return unchanged ? &index : nullptr;
}

DirectoryIndex::Entries* DirectoryIndex::rescan(const std::string& directory,
                                                const Descriptor& opened, const struct stat& status,
                                                int* error) {
  Entries& index = directories_[directory];
  const int failure = scan(opened, status, index);
  if (failure != 0) {
    directories_.erase(directory);
    if (error != nullptr) {
      *error = failure;
    }
    return nullptr;
  }
  return &index;
}

DirectoryIndex::Entries* DirectoryIndex::completeIndex(const std::string& directory,
                                                       const Descriptor& opened) {
  struct stat status {};
  told_ = wallClock();
  if (!statDirectory(opened.get(), status)) {
    directories_.erase(directory);
    return nullptr;
  }
  Entries* index = unchangedIndex(directory, status);
  if (index != nullptr && (!index->racy || isHeld(directory))) {
    return index;
  }
  return rescan(directory, opened, status);
}

bool DirectoryIndex::probingIsCheaper(const struct stat& directory, std::string_view dosName) {
  const auto letters =
      std::count_if(dosName.begin(), dosName.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  const std::uint64_t spellings = std::uint64_t{1} << letters;
  const auto entries = static_cast<std::uint64_t>(directory.st_size) / bytesPerEntry;
  return entries >= probeCostInEntries * spellings;
}

Lookup DirectoryIndex::probeSpellings(int opened, const std::string& dosName) {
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
    const int status = entryStatus(opened, spelling);
    if (status == 0) {
      return foundAs(spelling);
    }
    if (status != ENOENT) {
      return unanswered(status);
    }
  }
  return absent();
}

int DirectoryIndex::scan(const Descriptor& opened, const struct stat& status, Entries& into) {
  // Read straight from the descriptor the lookup holds: no second one, no name to resolve. One
  // kept for more than this lookup may have been read before.
  if (opened.isBorrowed() && lseek(opened.get(), 0, SEEK_SET) < 0) {
    return errno == EBADF ? EACCES : errno;
  }
  ++scans_;
  into.names.clear();
  into.device = status.st_dev;
  into.inode = status.st_ino;
  into.modified = status.st_mtim;
  into.racy = isRacy(status.st_mtim, told_);
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t got = getdents64(opened.get(), buffer, sizeof buffer);
    if (got < 0) {
      return errno == EBADF ? EACCES : errno;
    }
    if (got == 0) {
      return 0;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (dos_names::isValidName(name)) {
        into.names.insert(name, preferred);
      }
    }
  }
}

void DirectoryIndex::refreshTime(const std::string& directory, Entries& index) {
  struct stat status {};
  if (!statNow(directory, status) || status.st_ino != index.inode ||
      status.st_dev != index.device) {
    directories_.erase(directory);
    return;
  }
  index.modified = status.st_mtim;
  if (isHeld(directory)) {
    // What was shown absent still is: only this process changed it.
    held_.modified = status.st_mtim;
    return;
  }
  index.racy = true;  // changed just now, by this process
}

}  // namespace host
