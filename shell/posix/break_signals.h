#pragma once
// The interpreter's SIGINT and SIGQUIT handlers on Linux, which only set flags, and the rules
// they follow: inside the program, once in, they stay for the rest of the run.
#include <signal.h>

namespace shell {

// Ctrl+C, as the SIGINT handler noted it.
bool breakArrived();
void forgetBreak();

// A new console starts with no break noted; inside the program a SIGINT that another process
// sends ends the run until endBreakWatch.
void beginBreakWatch(bool insideProgram);
void endBreakWatch();

// Whether an earlier console inside the program left its handlers in to stay.
bool handlersStayForRun();
// Between commands the staying handlers act as what they found would.
void commandBegins();
void commandEnds();

// Puts in the break handler, keeping what it replaced in `found`.
void installBreakHandler(struct sigaction& found);
// Whether the handlers may go in to stay: nobody else's handler is in their place.
bool handlersMayStay(bool suspendIgnored, const struct sigaction& foundInterrupt);
// Puts in the quit handler, keeping what it replaced in `foundQuit`; true when both found
// handlers let them stay for the run, otherwise SIGQUIT is left ignored.
bool stayWithQuitHandler(const struct sigaction& foundInterrupt, struct sigaction& foundQuit);
void ignoreSignal(int signal, struct sigaction& found);
void putBackHandler(int signal, const struct sigaction& found);

// Keeps SIGINT (and the signals that end the program) blocked except while waiting for input,
// so that one arriving just before the wait still ends it.
class InterruptBlocked {
 public:
  InterruptBlocked();
  InterruptBlocked(const InterruptBlocked&) = delete;
  InterruptBlocked& operator=(const InterruptBlocked&) = delete;
  ~InterruptBlocked();

  [[nodiscard]] const sigset_t* whileWaiting() const { return &previous_; }

 private:
  sigset_t previous_{};
};

}  // namespace shell
