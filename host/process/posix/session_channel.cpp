/*
 * Carries the drive state between a parent and the child it starts, through a file in memory. The
 * parent creates the file with a request header and its own state, and names the descriptor in the
 * child's environment. The child takes that variable, checks the descriptor and later overwrites
 * the same file with a report header and its final state. The parent then reads the file back;
 * while the request header still stands, there is no report.
 */
#include "host/process/session_channel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace host {
namespace {

constexpr std::string_view requestHeader = "brixsel-session 1 request\n";
constexpr std::string_view reportHeader = "brixsel-session 1 report\n";
// A drive table is a few kilobytes at most; anything far larger is no report of ours.
constexpr off_t maxContent = 1 << 20;

void closeQuietly(int fd) {
  if (fd >= 0) {
    ::close(fd);
  }
}

// A write may take only part of the bytes, so the rest follows at the advanced offset. Zero bytes
// written counts as failure, or the loop could spin forever.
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

// Emptied first: a report shorter than the request would otherwise leave the old text's tail
// behind it.
bool replaceContent(int fd, std::string_view header, std::string_view body) {
  if (::ftruncate(fd, 0) != 0) {
    return false;
  }
  std::string content(header);
  content += body;
  return writeAllAt(fd, content, 0);
}

// Reads by position, so the file offset that parent and child share through the inherited
// descriptor plays no part. A file that shrinks after its size was taken gives nullopt, not a
// short text.
std::optional<std::string> readContent(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxContent) {
    return std::nullopt;
  }
  std::string content(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t got =
        ::pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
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

std::optional<std::string> bodyAfter(std::string_view header, const std::string& content) {
  if (!content.starts_with(header)) {
    return std::nullopt;
  }
  return content.substr(header.size());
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

// The whole text must be a number from 0 up: 12 passes, while 12x, -1 and an empty text do not.
std::optional<int> parseFd(const char* text) {
  const std::string_view digits(text);
  int fd = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  if (error != std::errc() || end != digits.data() + digits.size() || fd < 0) {
    return std::nullopt;
  }
  return fd;
}

// Only a sealable memory file, the kind the parent creates, can be a channel: a stray
// variable naming a terminal or a real file must never be read or overwritten.
bool isMemoryFile(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  // The kernel answers this query with an error for a file that cannot take seals.
  return ::fcntl(fd, F_GET_SEALS) >= 0;
}

}  // namespace

DosResult<SessionChannel> SessionChannel::create(std::string_view driveState) {
  const int fd = ::memfd_create("brixsel-session", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    return {SessionChannel(), {memfdFailure(errno)}};
  }
  SessionChannel channel(fd);
  if (!replaceContent(fd, requestHeader, driveState)) {
    return {SessionChannel(), {DosError::notEnoughMemory}};
  }
  return {std::move(channel), {}};
}

SessionChannel::SessionChannel(SessionChannel&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

SessionChannel& SessionChannel::operator=(SessionChannel&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its dead number.
  if (this != &other) {
    closeQuietly(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SessionChannel::~SessionChannel() { closeQuietly(fd_); }

// The number holds in the child too, because the spawn duplicates the descriptor onto itself.
std::string SessionChannel::environmentEntry() const {
  return std::string(sessionFdVariable) + "=" + std::to_string(fd_);
}

std::optional<std::string> SessionChannel::report() const {
  if (fd_ < 0) {
    return std::nullopt;
  }
  const auto content = readContent(fd_);
  if (!content) {
    return std::nullopt;
  }
  return bodyAfter(reportHeader, *content);
}

std::optional<SessionLink> SessionLink::takeFromEnvironment() {
  const std::string name(sessionFdVariable);
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  // Parsed before the variable is removed, since value points into the environment.
  const std::optional<int> fd = parseFd(value);
  ::unsetenv(name.c_str());
  if (!fd || !isMemoryFile(*fd)) {
    return std::nullopt;
  }
  const auto content = readContent(*fd);
  if (!content) {
    return std::nullopt;
  }
  auto state = bodyAfter(requestHeader, *content);
  if (!state) {
    return std::nullopt;
  }
  // Whatever the interpreter might start must not inherit the channel.
  ::fcntl(*fd, F_SETFD, FD_CLOEXEC);
  return SessionLink(*fd, std::move(*state));
}

SessionLink::SessionLink(SessionLink&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), driveState_(std::move(other.driveState_)) {}

SessionLink& SessionLink::operator=(SessionLink&& other) noexcept {
  if (this != &other) {
    closeQuietly(fd_);
    fd_ = std::exchange(other.fd_, -1);
    driveState_ = std::move(other.driveState_);
  }
  return *this;
}

SessionLink::~SessionLink() { closeQuietly(fd_); }

bool SessionLink::report(std::string_view driveState) {
  if (fd_ < 0) {
    return false;
  }
  return replaceContent(fd_, reportHeader, driveState);
}

// Searches the program's file for the report header, which a program able to report carries as a
// constant in its data. A file that cannot be opened counts as not speaking the protocol.
bool speaksSessionProtocol(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // The header may straddle two reads: the tail of each read is kept in front of the next.
  const std::size_t overlap = reportHeader.size() - 1;
  std::string window;
  char chunk[1 << 16];
  bool found = false;
  while (!found) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    window.append(chunk, static_cast<std::size_t>(got));
    found = window.find(reportHeader) != std::string::npos;
    // The header is 25 bytes, so 24 are kept: enough to complete a header cut by the read
    // boundary, too few to hold a whole one.
    if (window.size() > overlap) {
      window.erase(0, window.size() - overlap);
    }
  }
  ::close(fd);
  return found;
}

}  // namespace host
