#include "host/dos/posix/waiting_flushes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "host/dos/posix/file_replacement.h"

namespace host {
namespace {

// A file on a system that cannot flush it (EINVAL) has nothing more to give.
int flushFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno == EINTR) {
      continue;
    }
    return errno == EINVAL ? 0 : errno;
  }
  return 0;
}

}  // namespace

// A file that is gone, or that another file replaced meanwhile, has nothing of ours left to
// flush; nor has a name that now leads outside the drives.
int WaitingFlushes::flushIfStill(const Waiting& waiting) {
  const int fd = beneath_.open(waiting.path, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, LastLink::refuse);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EACCES ? 0 : errno;
  }
  struct stat now {};
  int error = 0;
  if (::fstat(fd, &now) != 0) {
    error = errno;
  } else if (now.st_dev == waiting.device && now.st_ino == waiting.inode) {
    error = flushFile(fd);
  }
  ::close(fd);
  return error;
}

WaitingFlushes::~WaitingFlushes() { flushAll(); }

int WaitingFlushes::add(std::string path, const struct stat& file, std::string createdIn) {
  const auto same = std::find_if(files_.begin(), files_.end(),
                                 [&](const Waiting& waiting) { return waiting.path == path; });
  if (same != files_.end()) {
    same->device = file.st_dev;
    same->inode = file.st_ino;
    if (same->createdIn.empty()) {
      same->createdIn = std::move(createdIn);
    }
    return 0;
  }
  const int error = files_.size() >= kMostWaiting ? flushAll() : 0;
  files_.push_back({std::move(path), file.st_dev, file.st_ino, std::move(createdIn)});
  return error;
}

int WaitingFlushes::flushAll() {
  int error = 0;
  std::vector<std::string> directories;
  for (const Waiting& waiting : files_) {
    const int flushed = flushIfStill(waiting);
    if (error == 0) {
      error = flushed;
    }
    if (!waiting.createdIn.empty() &&
        std::find(directories.begin(), directories.end(), waiting.createdIn) == directories.end()) {
      directories.push_back(waiting.createdIn);
    }
  }
  files_.clear();
  for (const std::string& directory : directories) {
    const Descriptor opened = beneath_.openDirectoryToRead(directory);
    const int synced = opened ? syncDirectory(opened.get()) : (errno == EACCES ? 0 : errno);
    if (error == 0) {
      error = synced;
    }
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
