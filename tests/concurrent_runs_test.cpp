// Runs over one working directory at the same time, as two cron jobs or a sysop and a cron job
// start them: they take turns from the packet check to the counter's close, so no number is
// given twice and no run fails because of the other; a run that waits too long gives up with
// exit code 6 and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/run_lock_holder.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildResult;
using testing_support::ChildRun;
using testing_support::TempDir;

constexpr int kRounds = 20;
constexpr const char* kPacket = "packet\r\n";

// C:\PKT holds the counter; each start directory below C: has a configuration naming one
// packet there.
class ConcurrentRuns : public ::testing::Test {
 protected:
  void makeTree(const std::vector<std::string>& ids) {
    tree_ = std::make_unique<TempDir>();
    tree_->write("PKT/ftp.ext", "041\r\n");
    for (const std::string& id : ids) {
      tree_->write("START" + id + "/brixsel.cfg", "C:\r\n\\PKT\r\n" + id + "\r\n");
      tree_->write("PKT/u" + id, kPacket);
    }
  }

  [[nodiscard]] ChildResult runFrom(const std::string& id, const std::string& lockWait = "") const {
    ChildRun run;
    run.arguments = {BRIXSEL_PROGRAM};
    run.environment = testing_support::environmentWithoutSettings();
    run.environment.push_back("BRIXSEL_DRIVE_C=" + tree_->path().string());
    if (!lockWait.empty()) {
      run.environment.push_back("BRIXSEL_LOCK_WAIT=" + lockWait);
    }
    run.directory = tree_->path() / ("START" + id);
    return testing_support::runChild(run);
  }

  // Every run at once, one thread each.
  [[nodiscard]] std::vector<ChildResult> runTogether(const std::vector<std::string>& ids) const {
    std::vector<ChildResult> results(ids.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      threads.emplace_back([&, i] { results[i] = runFrom(ids[i]); });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    return results;
  }

  [[nodiscard]] std::vector<std::string> packetNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tree_->path() / "PKT")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<TempDir> tree_;
};

TEST_F(ConcurrentRuns, TwoPacketsNeverGetOneNumber) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    makeTree({"ABC", "XYZ"});
    const auto results = runTogether({"ABC", "XYZ"});
    for (const auto& result : results) {
      EXPECT_EQ(result.exitCode, 0) << result.output;
    }
    const auto names = packetNames();
    const bool abcFirst = std::find(names.begin(), names.end(), "uABC.041") != names.end();
    const std::vector<std::string> expected =
        abcFirst ? std::vector<std::string>{"ftp.ext", "ftpext.old", "uABC.041", "uXYZ.042"}
                 : std::vector<std::string>{"ftp.ext", "ftpext.old", "uABC.042", "uXYZ.041"};
    ASSERT_EQ(names, expected);
    EXPECT_EQ(tree_->read("PKT/ftp.ext"), "043\r\n");
    EXPECT_EQ(tree_->read("PKT/ftpext.old"), "042\r\n");
  }
}

// With one packet, one run numbers it and the other finds it gone: no script of one run is
// deleted under the other, and the counter advances once.
TEST_F(ConcurrentRuns, OnePacketIsNumberedOnce) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    makeTree({"ABC"});
    tree_->write("START2/brixsel.cfg", "C:\r\n\\PKT\r\nABC\r\n");
    std::vector<ChildResult> results(2);
    std::thread other([&] { results[1] = runFrom("2"); });
    results[0] = runFrom("ABC");
    other.join();
    std::vector<int> codes{results[0].exitCode, results[1].exitCode};
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 1})) << results[0].output << results[1].output;
    EXPECT_EQ(packetNames(), (std::vector<std::string>{"ftp.ext", "ftpext.old", "uABC.041"}));
    EXPECT_EQ(tree_->read("PKT/ftp.ext"), "042\r\n");
  }
}

TEST_F(ConcurrentRuns, ARunWaitsForTheLockThenGivesUpUntouched) {
  makeTree({"ABC"});
  testing_support::RunLockHolder held(tree_->path() / "PKT");

  const ChildResult busy = runFrom("ABC", "1");
  EXPECT_EQ(busy.exitCode, 6) << busy.output;
  EXPECT_NE(busy.output.find("Another run is working in this directory; gave up waiting, nothing "
                             "was done\r\n"),
            std::string::npos)
      << busy.output;
  EXPECT_EQ(packetNames(), (std::vector<std::string>{"ftp.ext", "uABC"}));
  EXPECT_EQ(tree_->read("PKT/ftp.ext"), "041\r\n");

  // Let go while the next run waits: it goes on as usual.
  std::thread release([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    held.release();
  });
  const ChildResult waited = runFrom("ABC", "10");
  release.join();
  EXPECT_EQ(waited.exitCode, 0) << waited.output;
  EXPECT_EQ(tree_->read("PKT/ftp.ext"), "042\r\n");
  EXPECT_EQ(tree_->read("PKT/uABC.041"), kPacket);
}

TEST_F(ConcurrentRuns, AWaitThatIsNoNumberOfSecondsStopsTheStart) {
  makeTree({"ABC"});
  for (const std::string wait : {"soon", "-1", "86401", "1.5"}) {
    const ChildResult result = runFrom("ABC", wait);
    EXPECT_EQ(result.exitCode, 4) << result.output;
    EXPECT_NE(result.output.find("brixsel: BRIXSEL_LOCK_WAIT=" + wait), std::string::npos)
        << result.output;
  }
  EXPECT_EQ(tree_->read("PKT/ftp.ext"), "041\r\n");
}

// The longest documented wait is a setting like any other, and so is none at all.
TEST_F(ConcurrentRuns, WaitsUpToADayAreAccepted) {
  for (const std::string wait : {"86400", "0", "60"}) {
    SCOPED_TRACE(wait);
    makeTree({"ABC"});
    const ChildResult result = runFrom("ABC", wait);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(tree_->read("PKT/uABC.041"), kPacket);
  }
}

// Unset, the wait is a minute: a run still waits after several seconds (a wait of a few
// seconds would have given up), and goes on once the other run lets go.
TEST_F(ConcurrentRuns, WithoutASettingARunWaitsAMinute) {
  makeTree({"ABC"});
  testing_support::RunLockHolder held(tree_->path() / "PKT");
  std::thread release([&held] {
    std::this_thread::sleep_for(std::chrono::seconds(8));
    held.release();
  });
  const ChildResult waited = runFrom("ABC");
  release.join();
  EXPECT_EQ(waited.exitCode, 0) << waited.output;
  EXPECT_EQ(tree_->read("PKT/uABC.041"), kPacket);
}

}  // namespace
