/*
 * Passes acquire, hand-over and release on to the host's watch only when acquired_ and
 * handedOver_, never both true, call for it, and decodes the request flags taken from that watch.
 */
#include "rt/key_watcher.h"

namespace rt {

KeyWatcher::KeyWatcher(host::KeyWatch& watch) : watch_(watch), flags_(watch.flags()) {}

void KeyWatcher::acquire() {
  if (acquired_) {
    return;
  }
  watch_.start();
  acquired_ = true;
  handedOver_ = false;
}

void KeyWatcher::release() {
  // After handOver() acquired_ is already false, yet stop() must still reach the watch, so
  // handedOver_ is tested too.
  if (!acquired_ && !handedOver_) {
    return;
  }
  watch_.stop();
  acquired_ = false;
  handedOver_ = false;
}

void KeyWatcher::handOver() {
  if (!acquired_) {
    return;
  }
  watch_.handOver();
  acquired_ = false;
  handedOver_ = true;
}

KeyWatcher::Requests KeyWatcher::takeRequests() noexcept {
  // One snapshot serves all three tests; a request set after it waits for the next call.
  const std::uint8_t taken = flags_.takeAll();
  const auto in = [taken](host::KeyRequest request) {
    return (taken & host::KeyRequestFlags::bitOf(request)) != 0;
  };
  Requests requests;
  requests.breakKey = in(host::KeyRequest::breakKey);
  requests.pause = in(host::KeyRequest::pause);
  requests.printerEcho = in(host::KeyRequest::printerEcho);
  return requests;
}

void KeyWatcher::setPauseOn(bool on) noexcept {
  flags_.pauseOn.store(on ? 1 : 0, std::memory_order_relaxed);
}

void KeyWatcher::waitForPauseEnd() { watch_.waitForPauseKey(); }

}  // namespace rt
