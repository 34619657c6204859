#include "host/dos/posix/waiting_flushes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "host/dos/posix/errno_map.h"
#include "host/dos/posix/file_replacement.h"

namespace host {
namespace {

// A file on a system that cannot flush it (EINVAL) has nothing more to give.
DosStatus flushFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno == EINTR) {
      continue;
    }
    return errno == EINVAL ? DosStatus{} : statusOfErrno(errno);
  }
  return {};
}

// The flushes go on after one fails: the first failure is the one told.
void keepFirst(DosStatus& first, const DosStatus& next) {
  if (first.ok()) {
    first = next;
  }
}

}  // namespace

// A file that is gone, or that another file replaced meanwhile, has nothing of ours left to
// flush; nor has a name that now leads outside the drives.
DosStatus WaitingFlushes::flushIfStill(const Waiting& waiting) {
  const int fd = beneath_.open(waiting.path, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, LastLink::refuse);
  if (fd < 0) {
    const bool gone = errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EACCES;
    return gone ? DosStatus{} : statusOfErrno(errno);
  }
  struct stat now {};
  DosStatus error;
  if (::fstat(fd, &now) != 0) {
    error = statusOfErrno(errno);
  } else if (now.st_dev == waiting.device && now.st_ino == waiting.inode) {
    error = flushFile(fd);
  }
  ::close(fd);
  return error;
}

// No caller is left to be told of a failure (see the header).
WaitingFlushes::~WaitingFlushes() { ignoreStatus(flushAll()); }

DosStatus WaitingFlushes::add(std::string path, const struct stat& file, std::string createdIn) {
  const auto same = std::find_if(files_.begin(), files_.end(),
                                 [&](const Waiting& waiting) { return waiting.path == path; });
  if (same != files_.end()) {
    same->device = file.st_dev;
    same->inode = file.st_ino;
    if (same->createdIn.empty()) {
      same->createdIn = std::move(createdIn);
    }
    return {};
  }
  const DosStatus error = files_.size() >= kMostWaiting ? flushAll() : DosStatus{};
  files_.push_back({std::move(path), file.st_dev, file.st_ino, std::move(createdIn)});
  return error;
}

DosStatus WaitingFlushes::flushAll() {
  DosStatus error;
  std::vector<std::string> directories;
  for (const Waiting& waiting : files_) {
    keepFirst(error, flushIfStill(waiting));
    if (!waiting.createdIn.empty() &&
        std::find(directories.begin(), directories.end(), waiting.createdIn) == directories.end()) {
      directories.push_back(waiting.createdIn);
    }
  }
  files_.clear();
  for (const std::string& directory : directories) {
    const Descriptor opened = beneath_.openDirectoryToRead(directory);
    const bool unreadable = !opened && errno == EACCES;
    keepFirst(error, opened ? syncDirectory(opened.get())
                            : (unreadable ? DosStatus{} : statusOfErrno(errno)));
  }
  return error;
}

void WaitingFlushes::deleted(const std::string& path) {
  std::erase_if(files_, [&](const Waiting& waiting) { return waiting.path == path; });
}

void WaitingFlushes::renamed(const std::string& from, const std::string& to,
                             const std::string& directory) {
  for (Waiting& waiting : files_) {
    if (waiting.path == from) {
      waiting.path = to;
      if (!waiting.createdIn.empty()) {
        waiting.createdIn = directory;
      }
    }
  }
}

}  // namespace host
