#include "host/dos/posix/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <utility>
#include <vector>

#include "host/common/scratch_chunk.h"
#include "host/dos/posix/errno_map.h"

namespace host {
namespace {

// How much of a directory one read of the leftovers asks for.
constexpr std::size_t kLeftoverReadSize = 8192;

DosStatus syncFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) {
      return statusOfErrno(errno);
    }
  }
  return {};
}

// What beginReplacement() gives when the replacement cannot be made: the errno when a host call
// refused, none when the name is no longer that file or it is no regular file.
DosResult<Replacement> notReplaced(DosStatus why) { return {Replacement{}, why}; }

DosStatus notThatFile() { return {DosError::accessDenied}; }

// The names a replacement of the entry `name` is made under, tried in turn (".name.brixa0" to
// ".name.brixb5", of the pattern mkstemp makes, which no DOS name can be): few and known, so that
// the next run finds what a killed one left by asking for each name, without reading a
// directory of a million packets.
constexpr int kLeftoverNames = 16;

std::vector<std::string> leftoverNames(const std::string& name) {
  std::vector<std::string> names;
  names.reserve(kLeftoverNames);
  for (int i = 0; i < kLeftoverNames; ++i) {
    names.push_back("." + name + ".brix" + static_cast<char>('a' + i / 10) +
                    static_cast<char>('0' + i % 10));
  }
  return names;
}

// A new file beside `name` in `directory`, under the first free known name; its name goes to
// `made`. With every known name taken (replacements at once, by hand), one of chance that no
// later run cleans up.
int makeTemporary(int directory, const std::string& name, std::string& made) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (const std::string& candidate : leftoverNames(name)) {
    const int fd = ::openat(directory, candidate.c_str(), kFlags, 0600);
    if (fd >= 0 || errno != EEXIST) {
      made = candidate;
      return fd;
    }
  }
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t seed = static_cast<std::uint64_t>(now.tv_nsec) ^
                       (static_cast<std::uint64_t>(::getpid()) << 32) ^
                       static_cast<std::uint64_t>(now.tv_sec);
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = "." + name + ".";
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      made += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
    }
    const int fd = ::openat(directory, made.c_str(), kFlags, 0600);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

// Which of `names` may be entries of `directory` (a descriptor open for reading at its start):
// a small directory is read once, which costs less than asking for each name; of a large one,
// or one that cannot be read, every name is asked for.
std::vector<std::string> leftoversPresent(int directory, std::vector<std::string> names) {
  struct stat status {};
  if (::fstat(directory, &status) != 0 || status.st_size > kSmallDirectoryForLeftovers) {
    return names;
  }
  std::vector<std::string> present;
  // Read 8 KiB at a time, as ever, in the buffer the other reads share.
  ScratchChunk buffer;
  for (;;) {
    const ssize_t got = getdents64(directory, buffer.data(), kLeftoverReadSize);
    if (got < 0) {
      return names;
    }
    if (got == 0) {
      return present;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      if (std::find(names.begin(), names.end(), entry->d_name) != names.end()) {
        present.emplace_back(entry->d_name);
      }
    }
  }
}

}  // namespace

void removeLeftoverReplacements(int directory, const std::string& name) {
  removeLeftovers(directory, leftoversPresent(directory, leftoverNames(name)));
}

bool isLeftoverOf(std::string_view entry, const std::string& name) {
  // ".name.brix" and two characters that leftoverNames() makes.
  constexpr std::string_view kMark = ".brix";
  const std::size_t stem = 1 + name.size() + kMark.size();
  if (entry.size() != stem + 2 || entry[0] != '.' || entry.substr(1, name.size()) != name ||
      entry.substr(1 + name.size(), kMark.size()) != kMark) {
    return false;
  }
  const char tens = entry[stem];
  const char ones = entry[stem + 1];
  return tens >= 'a' && tens <= 'b' && ones >= '0' && ones <= '9' &&
         (tens - 'a') * 10 + (ones - '0') < kLeftoverNames;
}

std::vector<std::string> allLeftoverNames(const std::string& name) { return leftoverNames(name); }

bool removeLeftovers(int directory, const std::vector<std::string>& present) {
  bool removed = false;
  for (const std::string& leftover : present) {
    struct stat status {};
    // Only a file of ours: a link or a directory of that name is someone else's.
    if (::fstatat(directory, leftover.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && ::unlinkat(directory, leftover.c_str(), 0) == 0) {
      removed = true;
    }
  }
  return removed;
}

DosStatus syncDirectory(int directory) {
  const DosStatus synced = syncFile(directory);
  // A directory that may be searched but not read is held only by an O_PATH descriptor (EBADF)
  // and cannot be flushed; its entry changes are then left to the file system's own commit.
  // Some file systems cannot flush a directory on its own; their files' flush covers it.
  const int error = errnoOf(synced);
  if (error == EBADF || error == EINVAL || error == EROFS) {
    return {};
  }
  return synced;
}

DosResult<Replacement> beginReplacement(int original, Descriptor directory, const std::string& name,
                                        const struct stat* known) {
  struct stat status {};
  struct stat named {};
  if (known != nullptr) {
    status = *known;
  } else if (::fstat(original, &status) != 0) {
    return notReplaced(statusOfErrno(errno));
  }
  if (!S_ISREG(status.st_mode)) {
    return notReplaced(notThatFile());
  }
  // The name must still be the file that is open: the new contents take the name, not the file.
  if (::fstatat(directory.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return notReplaced(statusOfErrno(errno));
  }
  if (named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
    return notReplaced(notThatFile());
  }
  Replacement replacement;
  replacement.fd = makeTemporary(directory.get(), name, replacement.tempName);
  if (replacement.fd < 0) {
    return notReplaced(statusOfErrno(errno));
  }
  replacement.directory = std::move(directory);
  struct stat made {};
  const bool ownerKept = ::fstat(replacement.fd, &made) == 0 &&
                         ((made.st_uid == status.st_uid && made.st_gid == status.st_gid) ||
                          ::fchown(replacement.fd, status.st_uid, status.st_gid) == 0);
  if (!ownerKept || ::fchmod(replacement.fd, status.st_mode & 07777) != 0) {
    const int refused = errno;
    abandonReplacement(replacement);
    return notReplaced(statusOfErrno(refused));
  }
  return {std::move(replacement), {}};
}

DosStatus commitReplacement(Replacement& replacement, const std::string& name) {
  DosStatus error = syncFile(replacement.fd);
  // A close that fails may have lost what the flush did not reach (NFS writes back at close):
  // only a file closed cleanly takes the name.
  if (error.ok()) {
    const int fd = std::exchange(replacement.fd, -1);
    if (::close(fd) != 0 && errno != EINTR) {
      error = statusOfErrno(errno);
    }
  }
  const int directory = replacement.directory.get();
  if (error.ok() &&
      ::renameat(directory, replacement.tempName.c_str(), directory, name.c_str()) != 0) {
    error = statusOfErrno(errno);
  }
  if (!error.ok()) {
    abandonReplacement(replacement);
    return error;
  }
  replacement.tempName.clear();
  error = syncDirectory(directory);
  replacement.directory.reset();
  return error;
}

void abandonReplacement(Replacement& replacement) {
  if (replacement.fd >= 0) {
    ::close(replacement.fd);
    replacement.fd = -1;
  }
  if (!replacement.tempName.empty()) {
    ::unlinkat(replacement.directory.get(), replacement.tempName.c_str(), 0);
    replacement.tempName.clear();
  }
  replacement.directory.reset();
}

}  // namespace host
