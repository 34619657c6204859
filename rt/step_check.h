#pragma once
// The check that begins every step: where the keys typed during the run reach it. It acts
// on the key watcher's requests: the break key ends the run with "*Break*", the pause key
// holds the run until another key, the printer-echo key switches the copying of printed
// text to the printer; a termination asked for from outside ends the process there. Without
// requests it only tests flags and returns.
#include <atomic>
#include <cstdint>

#include "host/terminal/termination.h"
#include "rt/console.h"
#include "rt/error_trap.h"
#include "rt/key_watcher.h"

namespace rt {

class StepCheck {
 public:
  // `printer`: where the printer echo sends the console's text.
  StepCheck(KeyWatcher& watcher, host::Termination& termination, ErrorTrap& trap, Console& console,
            EchoSink& printer);

  // Returns when no break is pending and the pause is off; a pending break does not return.
  void stepCheck() {
    if (!started_) [[unlikely]] {
      start();
    }
    actOnAnyRequest(watcher_.flags(), terminationFlag_);
  }

  // Runs `pass` until it returns false, with the step check before every pass after the first
  // (the first is a step's, whose check has run). The flags are found once, so a pass costs
  // what a step check costs: the loads of the flags, and the check's work only when one is set.
  template <typename Pass>
  void repeatChecked(Pass pass) {
    if (!started_) [[unlikely]] {
      start();
    }
    const host::KeyRequestFlags& keys = watcher_.flags();
    const std::atomic<std::uint8_t>& termination = terminationFlag_;
    while (pass()) {
      actOnAnyRequest(keys, termination);
    }
  }

  // While held, the keys' requests and the signals that end the process wait, recorded, for
  // the first step check after the hold; the host does not end the process for them either.
  // Idempotent.
  void hold(bool on);

  [[nodiscard]] bool printerEchoOn() const { return printerEchoOn_; }

 private:
  void start();
  // Without requests it only tests the flags; unless held, it acts on those there are.
  void actOnAnyRequest(const host::KeyRequestFlags& keys,
                       const std::atomic<std::uint8_t>& termination) {
    // One test of the key requests' word and the termination flag: the pause's passes pay it
    // 32,000 times.
    constexpr auto relaxed = std::memory_order_relaxed;
    if ((keys.requests.load(relaxed) | termination.load(relaxed)) != 0) [[unlikely]] {
      if (!held_) {
        actOnRequests();
      }
    }
  }
  void actOnRequests();
  void apply(const KeyWatcher::Requests& requests);
  void setPause(bool on);
  void togglePrinterEcho();

  KeyWatcher& watcher_;
  host::Termination& termination_;
  const std::atomic<std::uint8_t>& terminationFlag_;
  ErrorTrap& trap_;
  Console& console_;
  EchoSink& printer_;
  bool started_ = false;
  bool breakPending_ = false;
  bool pauseOn_ = false;
  bool printerEchoOn_ = false;
  bool held_ = false;
};

}  // namespace rt
