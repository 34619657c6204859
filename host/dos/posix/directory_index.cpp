#include "host/dos/posix/directory_index.h"

#include <cerrno>
#include <string_view>

#include "host/dos/posix/directory_index_detail.h"

namespace host {

using namespace directory_index_detail;

Lookup DirectoryIndex::lookUp(const std::string& directory, const dos_names::Component& name) {
  if (auto itself = heldItself(directory, name.upper)) {
    return *itself;
  }
  const bool held = isHeld(directory);
  if (held) {
    if (auto own = ownChange(name.upper)) {
      return *own;
    }
  }
  const Descriptor opened = openForLookup(directory);
  if (!opened) {
    return unopened(directory);
  }
  if (held) {
    return lookUpHeld(directory, opened, name.upper);
  }
  if (auto exact = exactSpelling(opened.get(), name.upper)) {
    return *exact;
  }
  struct stat status {};
  if (!tell(directory, opened.get(), status)) {
    return unanswered(errno);
  }
  return lookUpOtherSpellings(directory, opened, status, name.upper);
}

Lookup DirectoryIndex::lookUpHeld(const std::string& directory, const Descriptor& opened,
                                  const std::string& dosName) {
  // The one look at the directory per lookup, and before any question to it: every change by
  // another process (an upload while the run holds the lock) moves its time on, so what was
  // learnt under an older time is forgotten and the name asked for again. Skipping it where
  // the answer only seems unable to change is not safe: the lookup cannot know whether its
  // caller's next call fails safe (a create with O_EXCL, a rename with RENAME_NOREPLACE) or
  // acts on the answer (a copy onto the one spelling found, a delete of it, "if exist"), and a
  // second spelling made meanwhile would be missed by the latter. Names the run changed itself
  // are answered before it (ownChange), as no other run changes them under the lock.
  // A change within the same tick as the last look can keep the time on file systems with
  // coarse times (those that time changes finely once their time was asked, as tmpfs and ext4
  // do on current kernels, never do): the stale answer then fails safe. A name found but gone
  // fails its open; a name shown absent but made meanwhile is either the spelling the run
  // creates with O_EXCL or renames to with RENAME_NOREPLACE (refused, nothing replaced) or
  // another spelling, which stays beside the run's file: nothing is overwritten or lost.
  // Within one DOS call (a rename's two names) the look made for its first lookup serves the
  // rest: the call waits for nothing in between, so a change that lands between two of its
  // lookups is one that could as well have landed just after the second look, which every
  // call must bear anyway (see tellHeld()).
  struct stat status {};
  if (!tellHeld(directory, opened, status)) {
    return unanswered(errno);
  }
  if (auto known = knownInHeld(status, dosName)) {
    return *known;
  }
  Lookup answer = askHeld(directory, opened, status, dosName);
  if (answer.answered()) {
    held_.known[dosName] = answer;
  }
  return answer;
}

Lookup DirectoryIndex::askHeld(const std::string& directory, const Descriptor& opened,
                               const struct stat& status, const std::string& dosName) {
  // A current index answers with no further call, whatever the spelling.
  if (directories_.contains(directory)) {
    if (auto answer = fromIndex(directory, opened.get(), status, dosName)) {
      return *answer;
    }
  }
  if (auto exact = exactSpelling(opened.get(), dosName)) {
    return *exact;
  }
  return lookUpOtherSpellings(directory, opened, status, dosName);
}

bool DirectoryIndex::tellHeld(const std::string& directory, const Descriptor& opened,
                              struct stat& status) {
  // Only through the held descriptor itself: one opened anew for the lookup may be another
  // directory by now.
  const std::uint64_t call = beneath_.currentCall();
  if (call != 0 && held_.toldInCall == call && held_.fd && opened.get() == held_.fd.get()) {
    status = held_.told;
    return true;
  }
  held_.toldInCall = 0;
  if (!tell(directory, opened.get(), status)) {
    return false;
  }
  toldHeld(status);
  return true;
}

void DirectoryIndex::toldHeld(const struct stat& status) {
  held_.toldInCall = beneath_.currentCall();
  held_.told = status;
}

std::optional<Lookup> DirectoryIndex::heldItself(const std::string& directory,
                                                 const std::string& dosName) const {
  // The held directory itself, on every path into it: its lock is held inside it.
  // Compared where they lie: every lookup of every path comes here first.
  const std::string_view held = held_.path;
  const std::size_t slash = held.find_last_of('/');
  if (slash == std::string_view::npos || directory != held.substr(0, slash == 0 ? 1 : slash) ||
      !dos_names::isUpperOf(dosName, held.substr(slash + 1))) {
    return std::nullopt;
  }
  Lookup found = foundAs(held_.path.substr(slash + 1));
  found.kind = S_IFDIR;
  return found;
}

std::optional<Lookup> DirectoryIndex::ownChange(const std::string& dosName) const {
  // Made or removed here by this process, under the lock: nobody else's run changed it.
  const auto own = held_.own.find(dosName);
  if (own == held_.own.end()) {
    return std::nullopt;
  }
  return own->second ? foundAs(*own->second) : absent();
}

Lookup DirectoryIndex::unopened(const std::string& directory) {
  const int error = errno;
  directories_.erase(directory);
  return error == ENOENT || error == ENOTDIR ? absent() : unanswered(error);
}

bool DirectoryIndex::tell(const std::string& directory, int opened, struct stat& status) {
  told_ = wallClock();
  const bool told = statDirectory(opened, status);
  if (!told) {
    directories_.erase(directory);
  }
  return told;
}

std::optional<Lookup> DirectoryIndex::exactSpelling(int opened, const std::string& dosName) {
  const std::string lower = dos_names::toLower(dosName);
  for (const std::string* spelling : {&dosName, &lower}) {
    mode_t kind = 0;
    const int found = entryStatus(opened, *spelling, &kind);
    if (found == 0) {
      Lookup answer = foundAs(*spelling);
      answer.kind = kind;
      return answer;
    }
    if (found != ENOENT) {
      return unanswered(found);
    }
  }
  return std::nullopt;
}

Lookup DirectoryIndex::lookUpOtherSpellings(const std::string& directory, const Descriptor& opened,
                                            const struct stat& status, const std::string& dosName) {
  if (auto answer = fromIndex(directory, opened.get(), status, dosName)) {
    return *answer;
  }
  if (probingIsCheaper(status, dosName)) {
    return probeSpellings(opened.get(), dosName);
  }
  return fromRescan(directory, opened, status, dosName);
}

Lookup DirectoryIndex::fromRescan(const std::string& directory, const Descriptor& opened,
                                  const struct stat& status, const std::string& dosName) {
  int error = 0;
  Entries* index = rescan(directory, opened, status, &error);
  if (index == nullptr) {
    // A directory that may be searched but not read still answers for each spelling.
    return error == EACCES ? probeSpellings(opened.get(), dosName) : unanswered(error);
  }
  const auto found = index->names.find(dosName);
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
    if (isHeld(directory)) {
      // The look just made vouches for the held directory's index as it does for what its
      // lookups learnt (knownInHeld()): asking for the entry again would tell nothing more.
      // Its kind stays unknown, and is asked where it matters (a directory on a path).
      return foundAs(std::move(hostName));
    }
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
    held_.known.clear();
    held_.modified = status.st_mtim;
    return std::nullopt;
  }
  const auto known = held_.known.find(dosName);
  if (known == held_.known.end()) {
    return std::nullopt;
  }
  return known->second;
}

}  // namespace host
