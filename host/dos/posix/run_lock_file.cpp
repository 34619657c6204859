#include "host/dos/run_lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace host {
namespace {

RunLockTry refused(const std::string& directory, const std::string& what, int error) {
  return {RunLockTry::Outcome::refused, directory, what + ": " + std::strerror(error)};
}

// The lock file itself, never through a link, never blocking on whatever else may wear its
// name; read and write, as an exclusive lock (and NFS's) needs. Every account may lock it that
// the umask lets write it.
int openLockFile(const std::string& directory, const RunLockFile::DirectoryOpener& opener,
                 int& error) {
  bool lent = false;
  const int parent = opener ? opener(directory, lent)
                            : ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    error = errno;
    return -1;
  }
  const int fd = ::openat(parent, runLockFileName,
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  error = errno;
  if (!lent) {
    ::close(parent);
  }
  return fd;
}

// Locks the run lock's byte of the lock file `fd`: nothing when it is taken, otherwise what the
// try came to (and `fd` closed).
std::optional<RunLockTry> lockTheByte(int fd, const std::string& directory) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(runLockByte);
  range.l_len = 1;
  // Of the open file description, not of the process: no other descriptor's close lets go
  // of it, and it is the same lock for every thread.
  if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
    const int error = errno;
    ::close(fd);
    // Linux reports another holder as EAGAIN alone; EACCES is a refusal (a server's).
    if (error == EAGAIN || error == EINTR) {
      return RunLockTry{RunLockTry::Outcome::heldElsewhere, directory, {}};
    }
    return refused(directory, std::string("cannot lock ") + runLockFileName, error);
  }
  return std::nullopt;
}

}  // namespace

struct RunLockFile::Held {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

RunLockFile::RunLockFile() : held_(std::make_unique<Held>()) {}

RunLockFile::~RunLockFile() { release(); }

RunLockTry RunLockFile::tryLock(const std::string& directory) {
  int error = 0;
  const int fd = openLockFile(directory, opener_, error);
  if (fd < 0) {
    if (error == ELOOP) {
      return {RunLockTry::Outcome::refused, directory,
              std::string(runLockFileName) + " is a symbolic link, not a file of its own"};
    }
    return refused(directory, std::string("cannot open or create ") + runLockFileName, error);
  }
  struct stat file {};
  if (::fstat(fd, &file) != 0) {
    error = errno;
    ::close(fd);
    return refused(directory, std::string("cannot examine ") + runLockFileName, error);
  }
  if (!S_ISREG(file.st_mode)) {
    ::close(fd);
    return {RunLockTry::Outcome::refused, directory,
            std::string(runLockFileName) + " is not a regular file"};
  }
  if (held_->fd >= 0) {
    if (held_->device == file.st_dev && held_->inode == file.st_ino) {
      ::close(fd);  // a lock of an open file description outlives other descriptors' closes
      return {RunLockTry::Outcome::taken, directory, {}};
    }
    release();
  }
  if (auto notTaken = lockTheByte(fd, directory)) {
    return *notTaken;
  }
  held_->fd = fd;
  held_->device = file.st_dev;
  held_->inode = file.st_ino;
  return {RunLockTry::Outcome::taken, directory, {}};
}

void RunLockFile::release() noexcept {
  if (held_ && held_->fd >= 0) {
    ::close(held_->fd);  // the only descriptor of its description: the lock goes with it
    held_->fd = -1;
  }
}

}  // namespace host
