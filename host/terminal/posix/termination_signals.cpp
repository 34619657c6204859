#include "host/terminal/posix/termination_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "host/terminal/posix/terminal_restore.h"

namespace host {
namespace {

// Time the run has to act on a termination request by itself.
constexpr unsigned kGraceSeconds = 2;
// While termination is deferred: the deferred work takes milliseconds, so only a hang of it
// (a command that never ends) lasts this long.
constexpr unsigned kDeferredGraceSeconds = 30;

constexpr std::array kTerminationSignals{SIGTERM, SIGHUP};
constexpr std::array kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::atomic<std::uint8_t> requestedSignal{0};
std::atomic<bool> deferred{false};
std::atomic<bool> interruptKept{false};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// What each crash signal had before ours, so that its course after the terminal is put back
// is the one it would have had. Written once before the handlers go in.
std::array<struct sigaction, kCrashSignals.size()> previousCrashActions{};

// A stack of its own for the crash handlers, so that a stack overflow still reaches them.
constexpr std::size_t kAlternateStackSize = 64 * 1024;
alignas(16) char alternateStack[kAlternateStackSize];

void onTermination(int signal) { requestTermination(signal); }

void onGraceOver(int) { endByTermination(); }

void onCrash(int signal, siginfo_t* info, void*) {
  restoreTerminal();
  for (std::size_t index = 0; index < kCrashSignals.size(); ++index) {
    if (kCrashSignals[index] == signal) {
      ::sigaction(signal, &previousCrashActions[index], nullptr);
    }
  }
  // A fault repeats by itself when the handler returns; a signal that was sent is sent again.
  if (info == nullptr || info->si_code <= 0) {
    ::raise(signal);
  }
}

// Installs `action` for `signal` in one call unless the signal was found ignored, which it
// then stays. The kernel writes what it found into `found` before the new handler can run.
void installUnlessIgnored(int signal, const struct sigaction& action, struct sigaction& found) {
  if (::sigaction(signal, &action, &found) == 0 && found.sa_handler == SIG_IGN) {
    ::sigaction(signal, &found, nullptr);
  }
}

void installAlternateStack() {
  stack_t own{};
  own.ss_sp = alternateStack;
  own.ss_size = sizeof alternateStack;
  stack_t found{};
  if (::sigaltstack(&own, &found) != 0) {
    return;
  }
  if ((found.ss_flags & SS_DISABLE) == 0) {
    ::sigaltstack(&found, nullptr);  // someone (a sanitizer) already had one: theirs stays
  }
}

void installTermination() {
  struct sigaction action {};
  action.sa_handler = onTermination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: see the header
  for (const int signal : kTerminationSignals) {
    struct sigaction found {};
    installUnlessIgnored(signal, action, found);
  }
  struct sigaction grace {};
  grace.sa_handler = onGraceOver;
  sigemptyset(&grace.sa_mask);
  ::sigaction(SIGALRM, &grace, nullptr);
}

// A write into a pipe whose reader has gone fails with EPIPE instead: those characters are
// lost and the run goes on, as for a full disk.
void ignoreBrokenPipes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

void installCrash() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) {
    return;
  }
  installAlternateStack();
  struct sigaction action {};
  action.sa_sigaction = onCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (std::size_t index = 0; index < kCrashSignals.size(); ++index) {
    installUnlessIgnored(kCrashSignals[index], action, previousCrashActions[index]);
  }
}

class SignalTermination final : public Termination {
 public:
  [[nodiscard]] const std::atomic<std::uint8_t>& requestFlag() const noexcept override {
    return requestedSignal;
  }
  void endIfRequested() noexcept override { endIfTerminationRequested(); }
  void defer(bool on) noexcept override { deferTermination(on); }
};

}  // namespace

void installTerminationHandlers() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  installTermination();
  ignoreBrokenPipes();
  std::atexit(restoreTerminal);
}

void guardTerminalAgainstCrashes() noexcept { installCrash(); }

void requestTermination(int signal) noexcept {
  std::uint8_t none = 0;
  if (requestedSignal.compare_exchange_strong(none, static_cast<std::uint8_t>(signal))) {
    ::alarm(deferred.load() ? kDeferredGraceSeconds : kGraceSeconds);
  }
}

void deferTermination(bool on) noexcept {
  // SIGINT sent from outside would otherwise end the process on the spot in the deferred
  // stretch; a command run meanwhile puts in a handler of its own and gives this one back. A
  // handler kept for the run (keepInterruptHandler()) records it already.
  static struct sigaction interruptBefore {};
  static bool swapped = false;
  const bool was = deferred.exchange(on);
  if (on && !was && !interruptKept.load()) {
    struct sigaction record {};
    record.sa_handler = onTermination;
    sigemptyset(&record.sa_mask);
    installUnlessIgnored(SIGINT, record, interruptBefore);
    swapped = true;
  }
  if (!on && was) {
    if (swapped) {
      ::sigaction(SIGINT, &interruptBefore, nullptr);
      swapped = false;
    }
    if (terminationRequested()) {
      ::alarm(kGraceSeconds);
    }
  }
}

void keepInterruptHandler() noexcept { interruptKept.store(true); }

bool terminationDeferred() noexcept { return deferred.load(std::memory_order_relaxed); }

bool terminationRequested() noexcept {
  return requestedSignal.load(std::memory_order_relaxed) != 0;
}

void endIfTerminationRequested() noexcept {
  if (terminationRequested() && !terminationDeferred()) {
    endByTermination();
  }
}

void endByTermination() noexcept {
  const int requested = requestedSignal.load();
  const int signal = requested != 0 ? requested : SIGTERM;
  restoreTerminal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

Termination& signalTermination() noexcept {
  static SignalTermination termination;
  return termination;
}

}  // namespace host
