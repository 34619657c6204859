// Whatever ends the process, the terminal is left as it was found: the first mode back and the
// screen's restore bytes written once, at a normal end, on SIGTERM or SIGHUP while waiting for
// a key, in a loop that never asks, and on a crash.
#include "host/terminal/posix/terminal_restore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "host/terminal/posix/keyboard_posix.h"
#include "host/terminal/posix/termination_signals.h"
#include "support/pseudo_terminal.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildOnTerminal;
using testing_support::PseudoTerminal;

constexpr const char* kRestoreBytes = "<screen back>";

bool sameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The start of the program, in the child: first state kept, handlers in, the watch on.
void startLikeTheProgram() {
  host::saveTerminalState(STDIN_FILENO);
  host::installTerminationHandlers();
  host::setScreenRestoreSequence(kRestoreBytes);
  host::terminalKeyWatch().start();
}

class EndOfProcess : public ::testing::Test {
 protected:
  // Runs `body` after the start, reports "started", and returns the child's wait status once
  // `end` has been done to it.
  int run(const std::function<void()>& body, const std::function<void(pid_t)>& end = {}) {
    found = terminal.mode();
    ChildOnTerminal child(terminal, [&](const ChildOnTerminal::Report& report) {
      startLikeTheProgram();
      report("started");
      body();
      return 0;
    });
    EXPECT_EQ(child.nextReport(), "started");
    watchMode = terminal.mode();
    if (end) {
      end(child.pid());
    }
    const int status = child.waitForEnd(5s);
    written = terminal.output();
    return status;
  }

  PseudoTerminal terminal;
  termios found{};
  termios watchMode{};
  std::string written;
};

TEST_F(EndOfProcess, NormalEndRestoresOnceThoughAtexitRestoresAgain) {
  const int status = run([] {
    host::terminalKeyWatch().stop();
    host::restoreTerminal();
    std::exit(0);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(countOf(written, kRestoreBytes), 1u);
  EXPECT_TRUE(sameMode(terminal.mode(), found));
}

TEST_F(EndOfProcess, AnExitWithTheWatchStillOnRestoresTheTerminal) {
  const int status = run([] {
    std::this_thread::sleep_for(300ms);  // for the test to see the watch on
    std::exit(0);
  });
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_FALSE(sameMode(watchMode, found)) << "the watch was on";
  EXPECT_TRUE(sameMode(terminal.mode(), found));
  EXPECT_EQ(countOf(written, kRestoreBytes), 1u);
}

struct Termination {
  const char* name;
  int signal;
};

void PrintTo(const Termination& termination, std::ostream* out) { *out << termination.name; }

class TerminationDuringTheKeyWait : public EndOfProcess,
                                    public ::testing::WithParamInterface<Termination> {};

TEST_P(TerminationDuringTheKeyWait, EndsByThatSignalWithTheTerminalBack) {
  const int signal = GetParam().signal;
  const int status = run([] { host::flushAndReadKey(STDIN_FILENO); },
                         [signal](pid_t child) {
                           std::this_thread::sleep_for(100ms);
                           ::kill(child, signal);
                         });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
  EXPECT_TRUE(sameMode(terminal.mode(), found));
  EXPECT_EQ(countOf(written, kRestoreBytes), 1u);
}

INSTANTIATE_TEST_SUITE_P(TerminalRestore, TerminationDuringTheKeyWait,
                         ::testing::Values(Termination{"terminate", SIGTERM},
                                           Termination{"hangUp", SIGHUP}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Code that retries an interrupted call without asking still ends, after the grace time.
TEST_F(EndOfProcess, ATerminationNobodyActsOnEndsAfterAGraceTime) {
  const int status = run(
      [] {
        for (;;) {
          ::pause();
        }
      },
      [](pid_t child) { ::kill(child, SIGTERM); });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(sameMode(terminal.mode(), found));
  EXPECT_EQ(countOf(written, kRestoreBytes), 1u);
}

TEST_F(EndOfProcess, AHangUpFoundIgnoredStaysIgnored) {
  found = terminal.mode();
  ChildOnTerminal child(terminal, [](const ChildOnTerminal::Report& report) {
    ::signal(SIGHUP, SIG_IGN);
    startLikeTheProgram();
    ::raise(SIGHUP);
    report(host::terminationRequested() ? "ending" : "going on");
    return 0;
  });
  EXPECT_EQ(child.nextReport(), "going on");
  EXPECT_EQ(child.waitForEnd(), 0);
}

struct Crash {
  const char* name;
  int signal;
  std::function<void()> cause;
};

void PrintTo(const Crash& crash, std::ostream* out) { *out << crash.name; }

class CrashOnTheTerminal : public EndOfProcess, public ::testing::WithParamInterface<Crash> {};

TEST_P(CrashOnTheTerminal, PutsTheTerminalBackAndTakesItsCourse) {
  const int status = run(GetParam().cause);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal) << status;
  EXPECT_TRUE(sameMode(terminal.mode(), found));
  EXPECT_EQ(countOf(written, kRestoreBytes), 1u);
}

INSTANTIATE_TEST_SUITE_P(TerminalRestore, CrashOnTheTerminal,
                         ::testing::Values(Crash{"abort", SIGABRT, [] { std::abort(); }}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// With no terminal to put back (a run from cron) the crash handlers stay out: a crash takes
// the course it had before, and the run pays no calls for them.
TEST(CrashHandlers, GoInOnlyWithATerminalToPutBack) {
  EXPECT_EXIT(
      {
        struct sigaction before {};
        ::sigaction(SIGSEGV, nullptr, &before);
        const int notATerminal = ::open("/dev/null", O_RDONLY);
        host::saveTerminalState(notATerminal);
        host::installTerminationHandlers();
        struct sigaction after {};
        ::sigaction(SIGSEGV, nullptr, &after);
        std::_Exit(after.sa_sigaction == before.sa_sigaction ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Standard output into a reader that has gone: the write fails, and the run goes on to do its
// job rather than dying of SIGPIPE.
TEST_F(EndOfProcess, AWriteIntoAPipeWithoutReaderFailsAndTheProcessGoesOn) {
  const int status = run([] {
    int ends[2];
    if (::pipe(ends) != 0) {
      std::exit(3);
    }
    ::close(ends[0]);
    const bool failed = ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
    host::restoreTerminal();
    std::exit(failed ? 0 : 4);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(countOf(written, kRestoreBytes), 1u);
}

}  // namespace
