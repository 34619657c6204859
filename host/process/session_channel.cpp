/*
 * Passes drive state between a parent and the interpreter it starts through one shared store,
 * whose leading header tells which side wrote last. SessionChannel writes the state under the
 * request header and names the store's number in an environment entry. SessionLink takes that
 * entry in the child, reads the state, and later replaces the request with its report. Both
 * classes own the store's number, with -1 for none, and close it when destroyed.
 */
#include "host/process/session_channel.h"

#include <charconv>
#include <utility>

#include "host/process/session_store.h"

namespace host {
namespace {

constexpr std::string_view requestHeader = sessionRequestHeader;
constexpr std::string_view reportHeader = sessionReportHeader;

void closeQuietly(int number) {
  if (number >= 0) {
    session_store::close(number);
  }
}

// Header and body go out in a single replace call, so the store is never given a header without
// its body.
bool replaceContent(int number, std::string_view header, std::string_view body) {
  std::string content(header);
  content += body;
  return session_store::replace(number, content);
}

std::optional<std::string> bodyAfter(std::string_view header, const std::string& content) {
  if (!content.starts_with(header)) {
    return std::nullopt;
  }
  // An empty body gives an empty string, which callers can tell from the missing value of a wrong
  // header.
  return content.substr(header.size());
}

std::optional<int> parseNumber(std::string_view digits) {
  int number = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The whole text must be the number: "7" gives 7, while "7x", "-1" and an empty string give
  // none.
  if (error != std::errc() || end != digits.data() + digits.size() || number < 0) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

DosResult<SessionChannel> SessionChannel::create(std::string_view driveState) {
  const auto store = session_store::create();
  if (!store.ok()) {
    return {SessionChannel(), store.status};
  }
  // From here the channel owns the store, so the early return below closes it through the
  // destructor.
  SessionChannel channel(store.value);
  if (!replaceContent(channel.fd_, requestHeader, driveState)) {
    return {SessionChannel(), {DosError::notEnoughMemory}};
  }
  return {std::move(channel), {}};
}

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
  const auto content = session_store::read(fd_);
  if (!content) {
    return std::nullopt;
  }
  return bodyAfter(reportHeader, *content);
}

std::optional<SessionLink> SessionLink::takeFromEnvironment() {
  const auto value = session_store::takeVariable(std::string(sessionFdVariable));
  if (!value) {
    return std::nullopt;
  }
  const std::optional<int> number = parseNumber(*value);
  if (!number) {
    return std::nullopt;
  }
  const auto content = session_store::read(*number);
  if (!content) {
    return std::nullopt;
  }
  auto state = bodyAfter(requestHeader, *content);
  // Nothing owns the number until the header has matched, so a stray number is left open, not
  // closed.
  if (!state) {
    return std::nullopt;
  }
  // Whatever the interpreter might start must not inherit the channel.
  session_store::keepFromChildren(*number);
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
