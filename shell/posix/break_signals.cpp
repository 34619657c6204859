#include "shell/posix/break_signals.h"

#include "host/terminal/posix/termination_signals.h"

namespace shell {
namespace {

volatile sig_atomic_t breakFlag = 0;
// Set while the interpreter runs inside the program: a SIGINT sent by a process ends it.
volatile sig_atomic_t sentInterruptEnds = 0;

// Inside the program with no one else's handler in their place (no keyboard watch, no
// stretch that defers termination), the handlers of SIGINT and SIGQUIT go in at the first
// command and stay for the rest of the run, rather than being put in and taken out around
// every command. Between commands they act as what they found would: a signal found ending
// the process asks for the run's end (which comes at its next step check, by that signal,
// with the terminal put back), one found ignored stays ignored.
enum : sig_atomic_t { kNotStaying = 0, kFoundEnding = 1, kFoundIgnored = 2 };
volatile sig_atomic_t interruptBetweenCommands = kNotStaying;
volatile sig_atomic_t quitBetweenCommands = kNotStaying;
volatile sig_atomic_t commandRunning = 0;

void actAsFound(sig_atomic_t found, int signal) {
  if (found == kFoundEnding) {
    host::requestTermination(signal);
  }
}

extern "C" void noteBreak(int signal, siginfo_t* info, void* /*context*/) {
  if (interruptBetweenCommands != kNotStaying && commandRunning == 0) {
    actAsFound(interruptBetweenCommands, signal);
    return;
  }
  if (sentInterruptEnds != 0 && (info == nullptr || info->si_code != SI_KERNEL)) {
    host::requestTermination(signal);
    return;
  }
  breakFlag = 1;
}

// SIGQUIT is nobody's while a command runs inside the program.
extern "C" void noteQuit(int signal) {
  if (commandRunning == 0) {
    actAsFound(quitBetweenCommands, signal);
  }
}

sig_atomic_t foundAs(const struct sigaction& found) {
  if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_DFL) {
    return kFoundEnding;
  }
  if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) {
    return kFoundIgnored;
  }
  return kNotStaying;
}

struct sigaction ignoring() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return ignore;
}

}  // namespace

bool breakArrived() { return breakFlag != 0; }

void forgetBreak() { breakFlag = 0; }

void beginBreakWatch(bool insideProgram) {
  breakFlag = 0;
  sentInterruptEnds = insideProgram ? 1 : 0;
}

void endBreakWatch() { sentInterruptEnds = 0; }

bool handlersStayForRun() { return interruptBetweenCommands != kNotStaying; }

void commandBegins() { commandRunning = 1; }

void commandEnds() { commandRunning = 0; }

void installBreakHandler(struct sigaction& found) {
  struct sigaction onBreak {};
  onBreak.sa_sigaction = noteBreak;
  sigemptyset(&onBreak.sa_mask);
  // Restarted calls keep file work whole; the wait for input is interrupted all the same.
  onBreak.sa_flags = SA_RESTART | SA_SIGINFO;
  sigaction(SIGINT, &onBreak, &found);
}

bool handlersMayStay(bool suspendIgnored, const struct sigaction& foundInterrupt) {
  return !suspendIgnored && !host::terminationDeferred() &&
         interruptBetweenCommands == kNotStaying && foundAs(foundInterrupt) != 0;
}

bool stayWithQuitHandler(const struct sigaction& foundInterrupt, struct sigaction& foundQuit) {
  struct sigaction onQuit {};
  onQuit.sa_handler = noteQuit;
  sigemptyset(&onQuit.sa_mask);
  onQuit.sa_flags = SA_RESTART;
  sigaction(SIGQUIT, &onQuit, &foundQuit);
  if (foundAs(foundQuit) == kNotStaying) {
    const struct sigaction ignore = ignoring();
    sigaction(SIGQUIT, &ignore, nullptr);  // someone's handler: put in and taken out as before
    return false;
  }
  quitBetweenCommands = foundAs(foundQuit);
  interruptBetweenCommands = foundAs(foundInterrupt);
  // A sent SIGINT is a termination request here, deferred or not: it is as good as the
  // deferred stretch's own handler.
  host::keepInterruptHandler();
  return true;
}

void ignoreSignal(int signal, struct sigaction& found) {
  const struct sigaction ignore = ignoring();
  sigaction(signal, &ignore, &found);
}

void putBackHandler(int signal, const struct sigaction& found) {
  sigaction(signal, &found, nullptr);
}

InterruptBlocked::InterruptBlocked() {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&interrupt, signal);
  }
  sigprocmask(SIG_BLOCK, &interrupt, &previous_);
}

InterruptBlocked::~InterruptBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace shell
