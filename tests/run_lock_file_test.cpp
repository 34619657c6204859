// The run lock of a working directory (host/dos/run_lock_file.h), within one process: one
// holder at a time, free again once its holder lets go, one lock per directory, and a lock
// file that holds nothing and that nothing else may stand in for. Other processes, accounts
// and the other system are concurrent_runs_test's, run_lock_faults_test's and tools/windows.sh's.
#include "host/dos/run_lock_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using host::RunLockFile;
using host::RunLockTry;
using testing_support::TempDir;
using Outcome = RunLockTry::Outcome;

class RunLockFileTest : public ::testing::Test {
 protected:
  [[nodiscard]] std::string directory(const std::string& below = "") const {
    return below.empty() ? tree_.path().string() : (tree_.path() / below).string();
  }

  TempDir tree_;
};

TEST_F(RunLockFileTest, OneHolderAtATime) {
  RunLockFile first;
  RunLockFile second;
  EXPECT_EQ(first.tryLock(directory()).outcome, Outcome::taken);
  EXPECT_EQ(first.tryLock(directory()).outcome, Outcome::taken) << "held already";
  const RunLockTry refused = second.tryLock(directory());
  EXPECT_EQ(refused.outcome, Outcome::heldElsewhere) << refused.reason;
  EXPECT_EQ(refused.directory, directory());
  first.release();
  EXPECT_EQ(second.tryLock(directory()).outcome, Outcome::taken);
  EXPECT_EQ(first.tryLock(directory()).outcome, Outcome::heldElsewhere);
}

// A run works in one directory: locking another lets go of the first.
TEST_F(RunLockFileTest, EachDirectoryHasItsOwnLock) {
  fs::create_directory(tree_.path() / "A");
  fs::create_directory(tree_.path() / "B");
  RunLockFile run;
  RunLockFile other;
  ASSERT_EQ(run.tryLock(directory("A")).outcome, Outcome::taken);
  EXPECT_EQ(other.tryLock(directory("B")).outcome, Outcome::taken) << "another directory";
  other.release();
  ASSERT_EQ(run.tryLock(directory("B")).outcome, Outcome::taken);
  EXPECT_EQ(other.tryLock(directory("A")).outcome, Outcome::taken) << "A let go";
}

TEST_F(RunLockFileTest, TheLockFileIsMadeOnceAndHoldsNothing) {
  {
    RunLockFile run;
    ASSERT_EQ(run.tryLock(directory()).outcome, Outcome::taken);
  }
  const fs::path file = tree_.path() / host::runLockFileName;
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(fs::file_size(file), 0u);
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(file.wstring().c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << attributes;
#endif
  // A file another host made, with something in it, is used as it is and left so.
  tree_.write(host::runLockFileName, "kept");
  RunLockFile again;
  EXPECT_EQ(again.tryLock(directory()).outcome, Outcome::taken);
  again.release();
  EXPECT_EQ(tree_.read(host::runLockFileName), "kept");
}

TEST_F(RunLockFileTest, WhatCannotBeTheLockFileRefusesTheLock) {
  RunLockFile run;
  const RunLockTry missing = run.tryLock(directory("MISSING"));
  EXPECT_EQ(missing.outcome, Outcome::refused);
  EXPECT_FALSE(missing.reason.empty());

  fs::create_directory(tree_.path() / host::runLockFileName);
  const RunLockTry aDirectory = run.tryLock(directory());
  EXPECT_EQ(aDirectory.outcome, Outcome::refused);
  EXPECT_NE(aDirectory.reason.find(host::runLockFileName), std::string::npos) << aDirectory.reason;
}

}  // namespace
