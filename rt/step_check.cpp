/*
 * Acts between steps on recorded key requests and on termination from outside. While the pause is
 * on, actOnRequests keeps looping, so termination is looked at again after each wait; a pending
 * break is raised only after the loop.
 */
#include "rt/step_check.h"

namespace rt {

StepCheck::StepCheck(KeyWatcher& watcher, host::Termination& termination, ErrorTrap& trap,
                     Console& console, EchoSink& printer)
    : watcher_(watcher),
      termination_(termination),
      terminationFlag_(termination.requestFlag()),
      trap_(trap),
      console_(console),
      printer_(printer) {}

void StepCheck::start() {
  started_ = true;
  watcher_.acquire();
}

void StepCheck::hold(bool on) {
  held_ = on;
  termination_.defer(on);
}

void StepCheck::actOnRequests() {
  for (;;) {
    termination_.endIfRequested();
    apply(watcher_.takeRequests());
    if (!pauseOn_) {
      break;
    }
    watcher_.waitForPauseEnd();
  }
  if (breakPending_) {
    // Cleared first because breakRun does not return; left set, it would fire again at the next
    // check.
    breakPending_ = false;
    trap_.breakRun();
  }
}

void StepCheck::apply(const KeyWatcher::Requests& requests) {
  if (requests.breakKey) {
    breakPending_ = true;
    // Lifting the pause lets actOnRequests leave its loop and reach the break.
    setPause(false);
  }
  if (requests.pause) {
    setPause(!pauseOn_);
  }
  if (requests.printerEcho) {
    togglePrinterEcho();
  }
}

void StepCheck::setPause(bool on) {
  pauseOn_ = on;
  watcher_.setPauseOn(on);
}

void StepCheck::togglePrinterEcho() {
  printerEchoOn_ = !printerEchoOn_;
  console_.setEchoSink(printerEchoOn_ ? &printer_ : nullptr);
}

}  // namespace rt
