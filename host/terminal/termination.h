#pragma once
// Whether something outside the run asked the process to end (on a POSIX host SIGTERM or
// SIGHUP, see posix/termination_signals.h; on Windows the console closing, see
// windows/console_control.h), and the way it ends then: the terminal put back and the process
// ended as it was asked to. The run asks before every step.
#include <atomic>
#include <cstdint>

namespace host {

class Termination {
 public:
  Termination() = default;
  Termination(const Termination&) = delete;
  Termination& operator=(const Termination&) = delete;
  virtual ~Termination() = default;

  // Nonzero once an end was asked for. Set whole by a signal handler, so the step check reads
  // it with a relaxed load instead of calling out before every step.
  [[nodiscard]] virtual const std::atomic<std::uint8_t>& requestFlag() const noexcept = 0;
  // When an end was asked for, puts the terminal back and ends the process; returns otherwise.
  virtual void endIfRequested() noexcept = 0;
  // While deferred, an end asked for only stays recorded, for a stretch of work that must not
  // be cut in two; nothing of the host ends the process for it until the deferral is over.
  // Idempotent.
  virtual void defer(bool on) noexcept = 0;
};

// The process's own record, as the run sees it.
[[nodiscard]] Termination& processTermination() noexcept;

// The same for the host layer's own waits.
// Installs what records the requests, once, and has the terminal put back at exit.
void installTerminationHandlers();
[[nodiscard]] bool terminationRequested() noexcept;
// When a termination was requested: puts the terminal back and ends the process. For every
// loop that retries a call that the request interrupted.
void endIfTerminationRequested() noexcept;
// Puts the terminal back and ends the process as the request asked.
[[noreturn]] void endByTermination() noexcept;

}  // namespace host
