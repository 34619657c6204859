#pragma once
// The channel over which the program hands its drive state to this project's interpreter and
// gets the interpreter's final state back.
//
// Protocol: the parent creates an anonymous memory file (memfd, sealable so the child can tell
// it from any other file) holding the line "brixsel-session 1 request" and, after its LF, the
// parent's serialized drive table. The child learns the descriptor's number from the
// environment variable BRIXSEL_SESSION_FD, removes that variable from its own environment and
// marks the descriptor close-on-exec, so that nothing it starts sees either. Before it exits
// the child replaces the whole content with "brixsel-session 1 report", an LF and its final
// drive table. The parent adopts a state only from a report: a program that is not this
// interpreter leaves the request in place, and the parent keeps its own state.
//
// On Windows the channel is an inheritable anonymous file mapping of fixed size whose handle
// number the variable gives; its content ends at its first NUL (session_store.h).
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/dos/dos.h"

namespace host {

inline constexpr std::string_view sessionFdVariable = "BRIXSEL_SESSION_FD";
inline constexpr std::string_view sessionRequestHeader = "brixsel-session 1 request\n";
inline constexpr std::string_view sessionReportHeader = "brixsel-session 1 report\n";

// The parent's end, alive while the child runs.
class SessionChannel {
 public:
  // The descriptor is close-on-exec; the spawner passes it on explicitly. (Windows: the
  // mapping's handle, inheritable.)
  static DosResult<SessionChannel> create(std::string_view driveState);

  SessionChannel() = default;  // no channel
  SessionChannel(SessionChannel&& other) noexcept;
  SessionChannel& operator=(SessionChannel&& other) noexcept;
  SessionChannel(const SessionChannel&) = delete;
  SessionChannel& operator=(const SessionChannel&) = delete;
  ~SessionChannel();

  [[nodiscard]] int fd() const { return fd_; }
  // "BRIXSEL_SESSION_FD=<fd>"
  [[nodiscard]] std::string environmentEntry() const;
  // The drive state the child reported, when it reported one.
  [[nodiscard]] std::optional<std::string> report() const;

 private:
  explicit SessionChannel(int fd) : fd_(fd) {}

  int fd_ = -1;
};

// Whether the program file holds this protocol's report header, as this project's interpreter
// and every copy of it do: a program that always reports back. Reads the whole file, so it is
// asked only when a child did not report.
bool speaksSessionProtocol(const std::string& hostPath);

// The child's end: found through the environment at start, written once at the end.
class SessionLink {
 public:
  // Takes the channel named by BRIXSEL_SESSION_FD, if it names one, and removes the variable.
  // A variable naming anything but a request channel is dropped and ignored, so that a stray
  // setting can never make the interpreter overwrite some other file.
  static std::optional<SessionLink> takeFromEnvironment();

  SessionLink(SessionLink&& other) noexcept;
  SessionLink& operator=(SessionLink&& other) noexcept;
  SessionLink(const SessionLink&) = delete;
  SessionLink& operator=(const SessionLink&) = delete;
  ~SessionLink();

  // The parent's drive state.
  [[nodiscard]] const std::string& driveState() const { return driveState_; }
  // Hands the final drive state back; false when it could not be written.
  bool report(std::string_view driveState);

 private:
  SessionLink(int fd, std::string driveState) : fd_(fd), driveState_(std::move(driveState)) {}

  int fd_ = -1;
  std::string driveState_;
};

}  // namespace host
