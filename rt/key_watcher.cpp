/*
 * Moves the keyboard watch between taken, handed over and released, and collects the keys it noted
 * in shared atomic flags as requests. Two booleans record the present state, so a repeated call
 * does nothing.
 */
#include "rt/key_watcher.h"

namespace rt {
namespace {

bool take(std::atomic<std::uint8_t>& flag) {
  // Tested before it is exchanged: a locked exchange on every step would be wasted.
  return flag.load(std::memory_order_relaxed) != 0 &&
         flag.exchange(0, std::memory_order_acquire) != 0;
}

}  // namespace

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
  // After a hand-over the watch still needs its stop, so release acts in both states and returns
  // early only when neither holds.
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
  Requests requests;
  requests.breakKey = take(flags_.breakKey);
  requests.pause = take(flags_.pause);
  requests.printerEcho = take(flags_.printerEcho);
  return requests;
}

void KeyWatcher::setPauseOn(bool on) noexcept {
  flags_.pauseOn.store(on ? 1 : 0, std::memory_order_relaxed);
}

void KeyWatcher::waitForPauseEnd() { watch_.waitForPauseKey(); }

}  // namespace rt
