// The step check over a key watch whose keys the test types: the break key ends the run with
// "*Break*" at the next step, the pause holds the run until another key, the printer echo
// copies printed text, and what each key means while the pause is on.
#include "rt/step_check.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "host/terminal/key_watch.h"
#include "host/terminal/posix/termination_signals.h"
#include "host/terminal/termination.h"
#include "host/terminal/video_memory.h"
#include "rt/console.h"
#include "rt/error_trap.h"
#include "rt/key_watcher.h"
#include "run/run_frame.h"
#include "support/fake_dos.h"

namespace {

// A keyboard whose keys are typed by the test: what happens during each wait of the pause is
// scripted, and a pause that nothing would end fails the test instead of hanging it.
class ScriptedKeys : public host::KeyWatch {
 public:
  host::KeyRequestFlags requests;
  int starts = 0;
  int stops = 0;
  int waits = 0;
  std::deque<std::function<void()>> duringWaits;
  std::string trace;

  host::KeyRequestFlags& flags() override { return requests; }
  void start() override { ++starts; }
  void stop() override { ++stops; }
  void waitForPauseKey() override {
    ++waits;
    trace += requests.pauseOn.load() != 0 ? "wait(paused);" : "wait(not paused);";
    if (duringWaits.empty()) {
      throw std::logic_error("the pause would never end");
    }
    const auto happen = duringWaits.front();
    duringWaits.pop_front();
    happen();
  }

  void breakKey() { host::breakKeyTyped(requests); }
  void pauseKey() { host::pauseKeyTyped(requests); }
  void printerEchoKey() { host::printerEchoKeyTyped(requests); }
  void otherKey() { host::pauseEndingKeyTyped(requests); }
  void nothing() {}
};

// Nobody asks the process to end, unless the test sets the flag: the end is then recorded and
// the flag cleared, where the process would be gone.
class ScriptedTermination : public host::Termination {
 public:
  std::atomic<std::uint8_t> flag{0};
  std::function<void()> onEnd;

  [[nodiscard]] const std::atomic<std::uint8_t>& requestFlag() const noexcept override {
    return flag;
  }
  void endIfRequested() noexcept override {
    if (flag.exchange(0) != 0 && onEnd) {
      onEnd();
    }
  }
  void defer(bool) noexcept override {}
};

class RecordingPrinter : public rt::EchoSink {
 public:
  std::string printed;
  void echo(std::string_view bytes) override { printed += bytes; }
};

class StepCheckHarness : public ::testing::Test {
 protected:
  StepCheckHarness()
      : console(video, dos, /*redirected=*/false),
        trap(dos, console, table),
        frame(table, trap),
        watcher(keys),
        check(watcher, termination, trap, console, printer) {
    trap.setConsoleFacts(true, true);
    trap.addClosingAction([this] { trace += "channels closed;"; });
    frame.setStepCheck([this] {
      trace += "check;";
      check.stepCheck();
    });
  }

  rt::ExitCode run() {
    try {
      return frame.run();
    } catch (const rt::RunEnded& ended) {
      return ended.code;
    }
  }

  void step(const std::string& name, std::function<void()> body = {}) {
    frame.add(name, [this, name, body] {
      trace += name + ";";
      if (body) {
        body();
      }
    });
  }

  void lastStep() {
    frame.add("end", [this] { trap.endRun(); });
  }

  testing_support::FakeDos dos;
  host::MemoryVideo video{80, 25};
  rt::Console console;
  rt::StepTable table;
  rt::ErrorTrap trap;
  run::RunFrame frame;
  ScriptedKeys keys;
  rt::KeyWatcher watcher;
  ScriptedTermination termination;
  RecordingPrinter printer;
  rt::StepCheck check;
  std::string trace;
};

TEST_F(StepCheckHarness, WithoutKeysEveryStepRunsAndTheWatchStartsOnceAtTheFirstCheck) {
  step("one", [this] { trace += keys.starts == 1 ? "watching;" : "not watching;"; });
  step("two");
  lastStep();
  EXPECT_EQ(run(), rt::ExitCode::normal);
  EXPECT_EQ(trace, "check;one;watching;check;two;check;channels closed;");
  EXPECT_EQ(keys.starts, 1);
  EXPECT_EQ(keys.waits, 0);
  EXPECT_EQ(dos.directOutput, "");
}

TEST_F(StepCheckHarness, BreakKeyEndsTheRunAtTheNextStepWithoutTheHandler) {
  frame.add("install", [this] { trap.installTrap(frame.indexOf("handler")); });
  step("typing", [this] { keys.breakKey(); });
  step("never");
  lastStep();
  step("handler");
  EXPECT_EQ(run(), rt::ExitCode::breakKey);
  EXPECT_EQ(trace, "check;check;typing;check;channels closed;");
  // No location, no line end around it; then the wait for a key, as the console is in use.
  EXPECT_EQ(dos.directOutput, "*Break*\r\nHit any key to return to system\r\n");
  EXPECT_EQ(dos.keyboardFlushes, 1);
  EXPECT_EQ(dos.keysRead, 1);
  EXPECT_EQ(trap.errorNumber(), 0x800D);
}

TEST_F(StepCheckHarness, PauseHoldsTheRunUntilAnotherKey) {
  step("typing", [this] { keys.pauseKey(); });
  step("after");
  lastStep();
  keys.duringWaits = {[this] { keys.nothing(); },  // a wake-up without a key: still paused
                      [this] { keys.otherKey(); }};
  EXPECT_EQ(run(), rt::ExitCode::normal);
  EXPECT_EQ(keys.trace, "wait(paused);wait(paused);");
  EXPECT_EQ(trace, "check;typing;check;after;check;channels closed;");
  EXPECT_EQ(keys.requests.pauseOn.load(), 0);
}

// What the keys mean while the pause is on, typed during the first wait of a pause.
struct WhilePaused {
  const char* name;
  std::function<void(ScriptedKeys&)> type;
  int waits;  // until the pause ends; each further wait ends it with another key
  bool echoOn;
};

void PrintTo(const WhilePaused& keys, std::ostream* out) { *out << keys.name; }

class KeysWhilePaused : public StepCheckHarness,
                        public ::testing::WithParamInterface<WhilePaused> {};

TEST_P(KeysWhilePaused, EndThePauseOrNot) {
  const WhilePaused& c = GetParam();
  step("typing", [this] { keys.pauseKey(); });
  step("after");
  lastStep();
  keys.duringWaits = {[this, &c] { c.type(keys); }, [this] { keys.otherKey(); }};
  // The run goes on in every case: none of these keys breaks it.
  EXPECT_EQ(run(), rt::ExitCode::normal);
  EXPECT_EQ(keys.waits, c.waits);
  EXPECT_EQ(check.printerEchoOn(), c.echoOn);
  EXPECT_EQ(trace, "check;typing;check;after;check;channels closed;");
  EXPECT_EQ(dos.directOutput, "");
}

INSTANTIATE_TEST_SUITE_P(
    StepCheck, KeysWhilePaused,
    ::testing::Values(
        WhilePaused{"breakKeyOnlyEndsThePause", [](ScriptedKeys& k) { k.breakKey(); }, 1, false},
        WhilePaused{"anyOtherKeyEndsIt", [](ScriptedKeys& k) { k.otherKey(); }, 1, false},
        WhilePaused{"pauseKeyDoesNothing", [](ScriptedKeys& k) { k.pauseKey(); }, 2, false},
        WhilePaused{"printerEchoKeyEndsItAndSwitchesTheEcho",
                    [](ScriptedKeys& k) { k.printerEchoKey(); }, 1, true}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(StepCheckHarness, BreakKeyTypedBeforeThePauseStillBreaksWhenThePauseEnds) {
  step("typing", [this] {
    keys.pauseKey();
    keys.breakKey();
  });
  step("never");
  lastStep();
  keys.duringWaits = {[this] { keys.otherKey(); }};
  EXPECT_EQ(run(), rt::ExitCode::breakKey);
  EXPECT_EQ(keys.waits, 1);
  EXPECT_EQ(trace, "check;typing;check;channels closed;");
}

TEST_F(StepCheckHarness, PrinterEchoKeyCopiesPrintedTextUntilTypedAgain) {
  step("not yet", [this] { console.printLine("before"); });
  step("on", [this] { keys.printerEchoKey(); });
  step("copied", [this] { console.printLine("copied"); });
  step("off", [this] { keys.printerEchoKey(); });
  step("not any more", [this] { console.printLine("after"); });
  lastStep();
  EXPECT_EQ(run(), rt::ExitCode::normal);
  EXPECT_EQ(printer.printed, "copied\r\n");
  EXPECT_FALSE(check.printerEchoOn());
}

TEST_F(StepCheckHarness, ARequestIsTakenOnceAndTheNextChecksOnlyTestFlags) {
  keys.printerEchoKey();
  check.stepCheck();
  EXPECT_TRUE(check.printerEchoOn());
  EXPECT_FALSE(watcher.requestPending());
  check.stepCheck();
  check.stepCheck();
  EXPECT_TRUE(check.printerEchoOn());
}

// The pause's passes test all the requests in one word beside the termination flag: each
// request made alone, during a pass, is acted on at the check after that pass.
struct DuringPasses {
  const char* name;
  std::function<void(ScriptedKeys&, ScriptedTermination&)> request;
  std::string seen;  // pass by pass, and what the check did after the third
  rt::ExitCode code;
};

void PrintTo(const DuringPasses& passes, std::ostream* out) { *out << passes.name; }

class RequestDuringPasses : public StepCheckHarness,
                            public ::testing::WithParamInterface<DuringPasses> {};

TEST_P(RequestDuringPasses, IsActedOnAtTheNextPass) {
  const DuringPasses& c = GetParam();
  std::string seen;
  keys.duringWaits = {[this, &seen] {
    seen += "wait;";
    keys.otherKey();
  }};
  termination.onEnd = [&seen] { seen += "end;"; };
  frame.add("passes", [this, &c, &seen] {
    int passes = 0;
    check.repeatChecked([this, &c, &seen, &passes] {
      seen += check.printerEchoOn() ? "echo;" : "pass;";
      if (++passes == 3) {
        c.request(keys, termination);
      }
      return passes < 5;
    });
  });
  lastStep();
  EXPECT_EQ(run(), c.code);
  EXPECT_EQ(seen, c.seen);
}

INSTANTIATE_TEST_SUITE_P(
    StepCheck, RequestDuringPasses,
    ::testing::Values(
        DuringPasses{"breakKey",
                     [](ScriptedKeys& typist, ScriptedTermination&) { typist.breakKey(); },
                     "pass;pass;pass;", rt::ExitCode::breakKey},
        DuringPasses{"pauseKey",
                     [](ScriptedKeys& typist, ScriptedTermination&) { typist.pauseKey(); },
                     "pass;pass;pass;wait;pass;pass;", rt::ExitCode::normal},
        DuringPasses{"printerEchoKey",
                     [](ScriptedKeys& typist, ScriptedTermination&) { typist.printerEchoKey(); },
                     "pass;pass;pass;echo;echo;", rt::ExitCode::normal},
        DuringPasses{"termination",
                     [](ScriptedKeys&, ScriptedTermination& ended) { ended.flag = 1; },
                     "pass;pass;pass;end;pass;pass;", rt::ExitCode::normal}),
    [](const auto& instance) { return std::string(instance.param.name); });

// A key typed in the unit, and a failure there that the handler retries, wait for its end: the
// break takes effect at the first check after the unit's last step.
TEST_F(StepCheckHarness, RequestsInTheUnitWaitForItsEnd) {
  frame.add("install", [this] { trap.installTrap(frame.indexOf("handler")); });
  bool failed = false;
  step("first", [this] { keys.breakKey(); });
  step("failing", [&failed] {
    if (!failed) {
      failed = true;
      rt::raiseError(rt::error::fileNotFound);
    }
  });
  step("last");
  step("after");
  lastStep();
  frame.add("handler", [this] {
    trace += "handler;";
    trap.retryFailedStep();
  });
  frame.setUnit("first", "last", [this](bool on) {
    trace += on ? "hold;" : "release;";
    check.hold(on);
  });
  EXPECT_EQ(run(), rt::ExitCode::breakKey);
  EXPECT_EQ(trace,
            "check;check;hold;first;check;failing;check;handler;check;failing;check;last;release;"
            "check;channels closed;");
  EXPECT_EQ(dos.directOutput, "*Break*\r\nHit any key to return to system\r\n");
}

// Runs in the child of the death test: SIGTERM and SIGINT in a held stretch are recorded and
// end the process at the first check after it, by the first of them.
void signalsWhileHeld() {
  testing_support::FakeDos dos;
  host::MemoryVideo video{80, 25};
  rt::Console console(video, dos, false);
  rt::StepTable table;
  rt::ErrorTrap trap(dos, console, table);
  ScriptedKeys keys;
  rt::KeyWatcher watcher(keys);
  RecordingPrinter printer;
  rt::StepCheck check(watcher, host::signalTermination(), trap, console, printer);
  host::installTerminationHandlers();
  check.stepCheck();
  check.hold(true);
  ::raise(SIGINT);
  ::raise(SIGTERM);
  host::endIfTerminationRequested();
  check.stepCheck();
  std::fputs("held\n", stderr);
  check.hold(false);
  check.stepCheck();
  std::fputs("after the check\n", stderr);
}

TEST(StepCheckTermination, SignalsInAHeldStretchEndTheProcessAfterIt) {
  EXPECT_EXIT(signalsWhileHeld(), ::testing::KilledBySignal(SIGINT), "held\n$");
}

// Runs in the child of the death test.
void checkAfterATerminationSignal() {
  testing_support::FakeDos dos;
  host::MemoryVideo video{80, 25};
  rt::Console console(video, dos, false);
  rt::StepTable table;
  rt::ErrorTrap trap(dos, console, table);
  ScriptedKeys keys;
  rt::KeyWatcher watcher(keys);
  RecordingPrinter printer;
  rt::StepCheck check(watcher, host::signalTermination(), trap, console, printer);
  host::installTerminationHandlers();
  check.stepCheck();
  ::raise(SIGTERM);  // only recorded: the process goes on to its next check
  std::fputs("still running\n", stderr);
  check.stepCheck();
  std::fputs("after the check\n", stderr);
}

TEST(StepCheckTermination, ATerminationSignalEndsTheProcessAtTheNextCheck) {
  EXPECT_EXIT(checkAfterATerminationSignal(), ::testing::KilledBySignal(SIGTERM),
              "still running\n$");
}

}  // namespace
