/*
 * Keeps session texts in memory files that callers know by plain descriptor numbers. A file is
 * created empty, then its content is replaced or read as a whole by position, so the file offset
 * does not matter. No descriptor is closed on its own here: whoever holds the number must pass it
 * to close.
 */
#include "host/process/session_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace host::session_store {
namespace {

// A drive table is a few kilobytes at most; anything far larger is no report of ours.
constexpr off_t maxContent = 1 << 20;

bool writeAllAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return true;
}

DosError memfdFailure(int error) {
  switch (error) {
    case EMFILE:
    case ENFILE:
      return DosError::noFreeHandle;
    case ENOMEM:
      return DosError::notEnoughMemory;
    default:
      return DosError::generalFailure;
  }
}

// Only a sealable memory file, the kind the parent creates, can be a channel.
bool isMemoryFile(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  return ::fcntl(fd, F_GET_SEALS) >= 0;
}

}  // namespace

DosResult<int> create() {
  const int fd = ::memfd_create("brixsel-session", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    return {-1, {memfdFailure(errno)}};
  }
  return {fd, {}};
}

bool replace(int number, std::string_view content) {
  // The && keeps the order: nothing is written unless the old content is gone, so no tail of a
  // longer text survives.
  return ::ftruncate(number, 0) == 0 && writeAllAt(number, content, 0);
}

std::optional<std::string> read(int number) {
  struct stat info {};
  // A number that is no memory file is refused before anything is read from it.
  if (!isMemoryFile(number) || ::fstat(number, &info) != 0 || info.st_size > maxContent) {
    return std::nullopt;
  }
  // An empty file gives an empty text, not nullopt.
  std::string content(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t got =
        ::pread(number, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return std::nullopt;
    }
    done += static_cast<std::size_t>(got);
  }
  return content;
}

void keepFromChildren(int number) { ::fcntl(number, F_SETFD, FD_CLOEXEC); }

// The leading :: picks the system call; without it the function would call itself.
void close(int number) noexcept { ::close(number); }

std::optional<std::string> takeVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  // Copied first, since unsetting the variable may invalidate the pointer.
  std::string taken(value);
  ::unsetenv(name.c_str());
  return taken;
}

}  // namespace host::session_store
