#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "host/common/scratch_chunk.h"
#include "host/dos/posix/directory_index.h"
#include "host/dos/posix/directory_index_detail.h"

// Reading a directory whole into its index, and the other road for a large one: trying every
// case spelling of a name.
namespace host {

using namespace directory_index_detail;

namespace {

// Reading a directory costs about this many bytes of its size per entry on the usual file
// systems, and one probe for a spelling about as much as reading this many entries.
constexpr std::uint64_t bytesPerEntry = 24;
constexpr std::uint64_t probeCostInEntries = 32;

}  // namespace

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

int DirectoryIndex::scan(const Descriptor& opened, const struct stat& status, Entries& into,
                         const std::function<void(std::string_view)>* others) {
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
  ScratchChunk buffer;
  for (;;) {
    const ssize_t got = getdents64(opened.get(), buffer.data(), ScratchChunk::size);
    if (got < 0) {
      return errno == EBADF ? EACCES : errno;
    }
    if (got == 0) {
      return 0;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (dos_names::isValidName(name)) {
        into.names.insert(name, preferred);
      } else if (others != nullptr) {
        (*others)(name);
      }
    }
  }
}

}  // namespace host
