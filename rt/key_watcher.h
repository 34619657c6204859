#pragma once
// The run's watch over the keyboard: it notices the break key, the pause key and the
// printer-echo key the moment they are typed and leaves them as requests for the step check.
// Off until the first step check, given back around every command and at the end of the run,
// but still in place during the wait for a key after a fatal end, so that the keys it swallows
// do not end that wait.
#include <atomic>

#include "host/terminal/key_watch.h"

namespace rt {

class KeyWatcher {
 public:
  struct Requests {
    bool breakKey = false;
    bool pause = false;
    bool printerEcho = false;
  };

  explicit KeyWatcher(host::KeyWatch& watch);

  // All idempotent. handOver() gives the keyboard to a command as release() does, but keeps
  // a break key typed before the command catches it, or after it lets go, as a request here.
  void acquire();
  void release();
  void handOver();
  [[nodiscard]] bool acquired() const { return acquired_; }

  // Relaxed loads only: the step check asks this before every step.
  [[nodiscard]] bool requestPending() const noexcept { return requestIn(flags_); }
  // The same, of flags found once: for a loop that asks on every pass.
  [[nodiscard]] static bool requestIn(const host::KeyRequestFlags& flags) noexcept {
    return flags.any();
  }
  [[nodiscard]] const host::KeyRequestFlags& flags() const noexcept { return flags_; }
  // All the flags read and cleared in one action.
  Requests takeRequests() noexcept;

  // Tells the watcher whether the pause is on, which changes what the keys mean.
  void setPauseOn(bool on) noexcept;
  // Waits once: for a key, which ends the pause (it becomes a pause request), or for any
  // request. The caller takes the requests afterwards.
  void waitForPauseEnd();

 private:
  host::KeyWatch& watch_;
  host::KeyRequestFlags& flags_;
  bool acquired_ = false;
  bool handedOver_ = false;
};

}  // namespace rt
