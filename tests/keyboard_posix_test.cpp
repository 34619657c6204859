// The keyboard on a real (pseudo-)terminal: the watch mode and its putting back, the
// terminal's line discipline raising the three keys as requests while every other key stays
// queued, the pause key wait that swallows one whole key, and the wait for a key after a
// fatal end, with and without the watch.
#include "host/terminal/posix/keyboard_posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "support/pseudo_terminal.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildOnTerminal;
using testing_support::PseudoTerminal;

struct sigaction dispositionOf(int signal) {
  struct sigaction found {};
  sigaction(signal, nullptr, &found);
  return found;
}

bool sameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

void clearRequests(host::KeyRequestFlags& flags) {
  flags.requests = 0;
  flags.pauseOn = 0;
}

TEST(TerminalKeyWatch, SetsTheWatchModeAndPutsBackWhatItFound) {
  PseudoTerminal terminal;
  const termios found = terminal.mode();
  ASSERT_NE(found.c_lflag & ICANON, 0u);
  {
    host::TerminalKeyWatch watch(terminal.slave());
    watch.start();
    watch.start();  // a second start keeps the first one's findings
    const termios mode = terminal.mode();
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(mode.c_lflag & (ISIG | NOFLSH), tcflag_t{ISIG | NOFLSH});
    EXPECT_EQ(mode.c_iflag & IXON, 0u);
    EXPECT_EQ(mode.c_cc[VINTR], 0x03);
    EXPECT_EQ(mode.c_cc[VQUIT], 0x13);
    EXPECT_EQ(mode.c_cc[VSUSP], 0x10);
    for (const int index : {VERASE, VKILL, VSTART, VSTOP, VLNEXT, VWERASE, VREPRINT, VDISCARD}) {
      EXPECT_EQ(mode.c_cc[index], _POSIX_VDISABLE) << "special character " << index;
    }
    EXPECT_EQ(mode.c_cc[VMIN], 1);
    EXPECT_EQ(mode.c_cc[VTIME], 0);
    EXPECT_NE(dispositionOf(SIGTSTP).sa_handler, SIG_DFL);
    watch.stop();
    EXPECT_TRUE(sameMode(terminal.mode(), found));
    EXPECT_EQ(dispositionOf(SIGINT).sa_handler, SIG_DFL);
    EXPECT_EQ(dispositionOf(SIGQUIT).sa_handler, SIG_DFL);
    EXPECT_EQ(dispositionOf(SIGTSTP).sa_handler, SIG_DFL);
    watch.start();
  }  // the end of the watch stops it
  EXPECT_TRUE(sameMode(terminal.mode(), found));
  EXPECT_EQ(dispositionOf(SIGINT).sa_handler, SIG_DFL);
}

// Between the watch giving the keyboard to a command and the command catching Ctrl+C (and
// again after the command lets go of it), a break key must not end the process: it stays the
// run's request. What was found before the watch is still what the end puts back.
TEST(TerminalKeyWatch, AHandOverKeepsTheBreakKeyARequestUntilTheCommandCatchesIt) {
  PseudoTerminal terminal;
  const termios found = terminal.mode();
  host::TerminalKeyWatch watch(terminal.slave());
  clearRequests(watch.flags());
  watch.start();
  const auto watching = dispositionOf(SIGINT).sa_handler;
  watch.handOver();
  EXPECT_TRUE(sameMode(terminal.mode(), found));
  EXPECT_EQ(dispositionOf(SIGINT).sa_handler, watching);
  EXPECT_EQ(dispositionOf(SIGQUIT).sa_handler, SIG_DFL);
  EXPECT_EQ(dispositionOf(SIGTSTP).sa_handler, SIG_DFL);
  ::raise(SIGINT);
  EXPECT_TRUE(watch.flags().take(host::KeyRequest::breakKey));
  watch.start();  // taken back after the command
  EXPECT_FALSE(sameMode(terminal.mode(), found));
  watch.handOver();
  watch.stop();  // the run ends while handed over
  EXPECT_TRUE(sameMode(terminal.mode(), found));
  EXPECT_EQ(dispositionOf(SIGINT).sa_handler, SIG_DFL);
  watch.start();
  watch.stop();
  EXPECT_EQ(dispositionOf(SIGINT).sa_handler, SIG_DFL);
}

TEST(TerminalKeyWatch, WithoutATerminalThereIsNothingToWatch) {
  host::TerminalKeyWatch watch(-1);
  watch.start();
  EXPECT_FALSE(watch.watching());
  EXPECT_EQ(dispositionOf(SIGINT).sa_handler, SIG_DFL);
  clearRequests(watch.flags());
  watch.waitForPauseKey();  // returns at once: nothing could ever end the pause
  EXPECT_TRUE(watch.flags().take(host::KeyRequest::pause));
}

// The real line discipline of a controlling terminal: the three keys become requests and
// leave the input, every other key stays queued, and the run is neither stopped nor ended.
TEST(TerminalKeyWatch, TheTerminalRaisesTheThreeKeysAndQueuesTheRest) {
  PseudoTerminal terminal;
  ChildOnTerminal child(terminal, [](const ChildOnTerminal::Report& report) {
    host::TerminalKeyWatch watch(STDIN_FILENO);
    clearRequests(watch.flags());
    watch.start();
    report("watching");
    host::KeyRequestFlags& flags = watch.flags();
    for (int round = 0; round < 500 && !flags.has(host::KeyRequest::printerEcho); ++round) {
      usleep(10'000);
    }
    std::string seen;
    seen += flags.has(host::KeyRequest::breakKey) ? "break " : "";
    seen += flags.has(host::KeyRequest::pause) ? "pause " : "";
    seen += flags.has(host::KeyRequest::printerEcho) ? "echo " : "";
    char queued[8] = {};
    const ssize_t got = ::read(STDIN_FILENO, queued, sizeof queued);
    seen += "queued " + std::string(queued, got > 0 ? static_cast<std::size_t>(got) : 0);
    report(seen);
    return 0;
  });
  ASSERT_EQ(child.nextReport(), "watching");
  terminal.type(
      "a\x03"
      "b\x13"
      "c\x10");
  EXPECT_EQ(child.nextReport(), "break pause echo queued abc");
  const int status = child.waitForEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(terminal.output().find("^C"), std::string::npos) << "keys are not echoed";
}

struct PauseKey {
  const char* name;
  std::string typed;
  int left;  // bytes that are no part of the first key
};

void PrintTo(const PauseKey& key, std::ostream* out) {
  *out << key.name << ' ' << ::testing::PrintToString(key.typed);
}

class PauseEndingKey : public ::testing::TestWithParam<PauseKey> {};

TEST_P(PauseEndingKey, IsSwallowedWholeAndEndsThePause) {
  PseudoTerminal terminal;
  host::TerminalKeyWatch watch(terminal.slave());
  clearRequests(watch.flags());
  watch.start();
  terminal.type(GetParam().typed);
  std::this_thread::sleep_for(50ms);
  watch.waitForPauseKey();
  EXPECT_TRUE(watch.flags().take(host::KeyRequest::pause));
  EXPECT_EQ(terminal.queuedInput(), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalKeyWatch, PauseEndingKey,
    ::testing::Values(PauseKey{"letter", "x", 0}, PauseKey{"cursorKey", "\x1b[A", 0},
                      PauseKey{"functionKey", "\x1b[15~", 0}, PauseKey{"character", "\xc3\xa9", 0},
                      PauseKey{"onlyTheFirstOfTwo", "xy", 1},
                      PauseKey{"onlyTheFirstOfTwoSequences", "\x1b[A\x1b[B", 3}),
    [](const auto& instance) { return std::string(instance.param.name); });

// A request made just before the wait begins is not slept through, and leaves the keys.
TEST(TerminalKeyWatch, APauseWaitReturnsForARequestWithoutTakingAKey) {
  PseudoTerminal terminal;
  host::TerminalKeyWatch watch(terminal.slave());
  clearRequests(watch.flags());
  watch.start();
  terminal.type("k");
  std::this_thread::sleep_for(50ms);
  host::printerEchoKeyTyped(watch.flags());
  watch.waitForPauseKey();
  EXPECT_FALSE(watch.flags().has(host::KeyRequest::pause));
  EXPECT_TRUE(watch.flags().take(host::KeyRequest::printerEcho));
  EXPECT_EQ(terminal.queuedInput(), 1);
}

// The pause key typed while the run waits in the pause: its handler interrupts the wait.
TEST(TerminalKeyWatch, AKeySignalDuringThePauseWaitEndsTheWait) {
  PseudoTerminal terminal;
  host::TerminalKeyWatch watch(terminal.slave());
  clearRequests(watch.flags());
  watch.flags().pauseOn = 1;
  watch.start();
  const pthread_t waiter = pthread_self();
  std::thread typist([waiter] {
    std::this_thread::sleep_for(200ms);
    pthread_kill(waiter, SIGINT);  // as the terminal raises it for the break key
  });
  watch.waitForPauseKey();
  typist.join();
  EXPECT_TRUE(watch.flags().take(host::KeyRequest::pause)) << "the break key ends the pause";
  EXPECT_FALSE(watch.flags().has(host::KeyRequest::breakKey));
}

struct AwaitedKey {
  const char* name;
  std::string typed;
  std::uint8_t returned;
};

void PrintTo(const AwaitedKey& key, std::ostream* out) {
  *out << key.name << ' ' << ::testing::PrintToString(key.typed);
}

class KeyWaitWithoutWatch : public ::testing::TestWithParam<AwaitedKey> {};

// Keys typed before are discarded; the next key counts, whatever it is, Ctrl+C included;
// the terminal's mode is as before afterwards.
TEST_P(KeyWaitWithoutWatch, TakesTheNextKeyAndPutsTheModeBack) {
  PseudoTerminal terminal;
  const termios found = terminal.mode();
  terminal.type("typed before");
  std::this_thread::sleep_for(50ms);
  (void)terminal.output(50ms);  // its echo, from before the wait
  std::thread typist([&] {
    std::this_thread::sleep_for(200ms);
    terminal.type(GetParam().typed);
  });
  const std::uint8_t key = host::flushAndReadKey(terminal.slave());
  typist.join();
  EXPECT_EQ(key, GetParam().returned);
  EXPECT_EQ(terminal.queuedInput(), 0);
  EXPECT_TRUE(sameMode(terminal.mode(), found));
  EXPECT_EQ(terminal.output(50ms), "") << "the key is not echoed";
}

INSTANTIATE_TEST_SUITE_P(TerminalKeyboard, KeyWaitWithoutWatch,
                         ::testing::Values(AwaitedKey{"letter", "k", 'k'},
                                           AwaitedKey{"controlC", "\x03", 0x03},
                                           AwaitedKey{"cursorKeyWhole", "\x1b[A", 0x1b}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(TerminalKeyboard, WithoutATerminalNoKeyIsAwaited) {
  EXPECT_EQ(host::flushAndReadKey(-1), 0);
  host::flushKeyboard(-1);
}

TEST(TerminalKeyboard, FlushDiscardsTheKeysTypedSoFar) {
  PseudoTerminal terminal;
  host::TerminalKeyWatch watch(terminal.slave());
  watch.start();
  terminal.type("abc");
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(terminal.queuedInput(), 3);
  host::flushKeyboard(terminal.slave());
  EXPECT_EQ(terminal.queuedInput(), 0);
}

// The wait after a fatal end with the watch still in place: the break key is swallowed and
// the wait goes on until a key of its own.
TEST(TerminalKeyboard, TheBreakKeyDoesNotEndTheKeyWaitUnderTheWatch) {
  PseudoTerminal terminal;
  ChildOnTerminal child(terminal, [](const ChildOnTerminal::Report& report) {
    host::TerminalKeyWatch watch(STDIN_FILENO);
    clearRequests(watch.flags());
    watch.start();
    report("waiting");
    const std::uint8_t key = host::flushAndReadKey(STDIN_FILENO);
    report(std::string("key ") + static_cast<char>(key) +
           (watch.flags().has(host::KeyRequest::breakKey) ? " after a break key" : ""));
    return 0;
  });
  ASSERT_EQ(child.nextReport(), "waiting");
  std::this_thread::sleep_for(100ms);
  terminal.type("\x03");
  EXPECT_EQ(child.nextReport(300ms), "") << "the wait went on";
  terminal.type("k");
  EXPECT_EQ(child.nextReport(), "key k after a break key");
  EXPECT_EQ(child.waitForEnd(), 0);
}

}  // namespace
