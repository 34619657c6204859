/*
 * Carries the drive state through a fixed-size file mapping that parent and child both map, with
 * the handle's number passed in an environment variable. The parent creates the mapping and writes
 * a request; the child takes the variable, checks the request header and keeps the state, then
 * overwrites the content with a report for the parent to read. Each access maps a View only for
 * its own duration, while the channel and link objects own the handle itself and close it when
 * destroyed.
 */
#include "host/process/session_channel.h"

#include <windows.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

constexpr std::string_view requestHeader = "brixsel-session 1 request\n";
constexpr std::string_view reportHeader = "brixsel-session 1 report\n";
// A drive table is a few kilobytes at most. The content ends at its first NUL.
constexpr DWORD channelSize = 1 << 16;

HANDLE handleOf(int number) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(number)); }

void closeQuietly(int number) {
  if (number >= 0) {
    CloseHandle(handleOf(number));
  }
}

class View {
 public:
  // Maps the full channelSize, so a smaller mapping fails here and leaves bytes_ null, which
  // callers must test before use. Write access also allows reading. Unmapping ends only the view;
  // the mapping handle stays open.
  explicit View(HANDLE mapping)
      : bytes_(static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, channelSize))) {}
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  ~View() {
    if (bytes_ != nullptr) {
      UnmapViewOfFile(bytes_);
    }
  }
  [[nodiscard]] char* bytes() const { return bytes_; }

 private:
  char* bytes_;
};

bool replaceContent(int number, std::string_view header, std::string_view body) {
  // One byte is kept for the closing NUL: with the 26-byte request header a body of 65509 bytes
  // fits and 65510 does not. The check comes before any write, so a state too large to report
  // leaves the request intact.
  if (header.size() + body.size() >= channelSize) {
    return false;
  }
  const View view(handleOf(number));
  if (view.bytes() == nullptr) {
    return false;
  }
  std::memcpy(view.bytes(), header.data(), header.size());
  std::memcpy(view.bytes() + header.size(), body.data(), body.size());
  // Ends the content here even when a longer earlier one leaves bytes behind it. A NUL inside the
  // body would end it sooner for the reader.
  view.bytes()[header.size() + body.size()] = '\0';
  return true;
}

// Only a mapping of ours can be read at all: a stray number naming another kind of handle
// fails to map.
std::optional<std::string> readContent(int number) {
  const View view(handleOf(number));
  if (view.bytes() == nullptr) {
    return std::nullopt;
  }
  // The search is bounded by the view's size, so content without a NUL is refused instead of being
  // read past its end.
  const auto* end = static_cast<const char*>(std::memchr(view.bytes(), '\0', channelSize));
  if (end == nullptr) {
    return std::nullopt;
  }
  return std::string(view.bytes(), static_cast<std::size_t>(end - view.bytes()));
}

std::optional<std::string> bodyAfter(std::string_view header, const std::string& content) {
  if (!content.starts_with(header)) {
    return std::nullopt;
  }
  return content.substr(header.size());
}

std::optional<int> parseNumber(const char* text) {
  const std::string_view digits(text);
  int number = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Zero is refused along with negatives, since a null handle names no mapping. Trailing
  // characters are refused too: "12 " gives none.
  if (error != std::errc() || end != digits.data() + digits.size() || number <= 0) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

DosResult<SessionChannel> SessionChannel::create(std::string_view driveState) {
  // Inheritable: the interpreter is started with the handles it may inherit.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // With INVALID_HANDLE_VALUE the mapping is backed by the paging file and starts zero-filled, so
  // it reads as empty until the request is written.
  const HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0, channelSize, nullptr);
  if (mapping == nullptr) {
    return {SessionChannel(), {DosError::notEnoughMemory}};
  }
  // Handle values fit in 32 bits, so that 32- and 64-bit processes can share them.
  SessionChannel channel(static_cast<int>(reinterpret_cast<std::intptr_t>(mapping)));
  // The channel already owns the mapping, so returning on failure also closes it.
  if (!replaceContent(channel.fd_, requestHeader, driveState)) {
    return {SessionChannel(), {DosError::notEnoughMemory}};
  }
  return {std::move(channel), {}};
}

// The source is left with -1, so its destructor does not close the handle that has moved here.
SessionChannel::SessionChannel(SessionChannel&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

SessionChannel& SessionChannel::operator=(SessionChannel&& other) noexcept {
  if (this != &other) {
    closeQuietly(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SessionChannel::~SessionChannel() { closeQuietly(fd_); }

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
  // Parsed before the variable is removed, because value points into the run-time's environment,
  // which _putenv changes.
  const std::optional<int> number = parseNumber(value);
  // Gone from both copies of the environment: the run-time's and the one children get.
  SetEnvironmentVariableA(name.c_str(), nullptr);
  _putenv((name + "=").c_str());
  if (!number) {
    return std::nullopt;
  }
  const auto content = readContent(*number);
  if (!content) {
    return std::nullopt;
  }
  auto state = bodyAfter(requestHeader, *content);
  // Without a request header the handle is neither closed nor altered, as it may belong to
  // something else. A mapping that already holds a report is turned away here too.
  if (!state) {
    return std::nullopt;
  }
  // Whatever the interpreter might start must not inherit the channel.
  SetHandleInformation(handleOf(*number), HANDLE_FLAG_INHERIT, 0);
  return SessionLink(*number, std::move(*state));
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

}  // namespace host
