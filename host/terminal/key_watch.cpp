#include "host/terminal/key_watch.h"

namespace host {
namespace {

bool pauseIsOn(const KeyRequestFlags& flags) {
  return flags.pauseOn.load(std::memory_order_relaxed) != 0;
}

}  // namespace

void breakKeyTyped(KeyRequestFlags& flags) noexcept {
  flags.set(pauseIsOn(flags) ? KeyRequest::pause : KeyRequest::breakKey);
}

void pauseKeyTyped(KeyRequestFlags& flags) noexcept {
  if (!pauseIsOn(flags)) {
    flags.set(KeyRequest::pause);
  }
}

void printerEchoKeyTyped(KeyRequestFlags& flags) noexcept {
  flags.set(KeyRequest::printerEcho);
  if (pauseIsOn(flags)) {
    flags.set(KeyRequest::pause);
  }
}

void pauseEndingKeyTyped(KeyRequestFlags& flags) noexcept { flags.set(KeyRequest::pause); }

}  // namespace host
