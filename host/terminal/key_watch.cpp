/*
 * Records each watched key by storing 1 in the shared flags, so repeats before the step check
 * merge into one request. Relaxed order is enough because no flag announces other data.
 */
#include "host/terminal/key_watch.h"

namespace host {
namespace {

void setFlag(std::atomic<std::uint8_t>& flag) { flag.store(1, std::memory_order_relaxed); }

bool pauseIsOn(const KeyRequestFlags& flags) {
  return flags.pauseOn.load(std::memory_order_relaxed) != 0;
}

}  // namespace

void breakKeyTyped(KeyRequestFlags& flags) noexcept {
  setFlag(pauseIsOn(flags) ? flags.pause : flags.breakKey);
}

void pauseKeyTyped(KeyRequestFlags& flags) noexcept {
  if (!pauseIsOn(flags)) {
    setFlag(flags.pause);
  }
}

void printerEchoKeyTyped(KeyRequestFlags& flags) noexcept {
  setFlag(flags.printerEcho);
  // Both flags are set here: the echo request is kept and the wait also ends.
  if (pauseIsOn(flags)) {
    setFlag(flags.pause);
  }
}

void pauseEndingKeyTyped(KeyRequestFlags& flags) noexcept { setFlag(flags.pause); }

}  // namespace host
