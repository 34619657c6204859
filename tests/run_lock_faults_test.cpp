// The run lock when it cannot be had, as a user's machine refuses it: every call the lock makes
// failing as a file system that has no locks, a failing disk or a server that refuses fails it
// (strace fault injection), and whatever else may wear the lock file's name. Each stops the run
// before its first change, as a start that failed (exit code 4), with a line naming the
// directory and the reason. And a holder killed outright lets the next run in at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildResult;
using testing_support::ChildRun;
using testing_support::TempDir;

constexpr const char* kPacket = "packet\r\n";
constexpr const char* kCounter = "041\r\n";
constexpr const char* kStrace = "/usr/bin/strace";

class RunLockFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.write("brixsel.cfg", "C:\r\n\\PKT\r\nABC\r\n");
    tree_.write("PKT/uABC", kPacket);
    tree_.write("PKT/ftp.ext", kCounter);
  }

  [[nodiscard]] fs::path packets() const { return tree_.path() / "PKT"; }
  [[nodiscard]] fs::path lockFile() const { return packets() / ".brixsel.lock"; }

  // The program, or the program under `prefix` (a tracer); no terminal, nothing typed.
  [[nodiscard]] ChildResult run(const std::vector<std::string>& prefix = {},
                                const std::string& lockWait = "") const {
    ChildRun child;
    child.arguments = prefix;
    child.arguments.emplace_back(BRIXSEL_PROGRAM);
    child.environment = testing_support::environmentWithoutSettings();
    if (!prefix.empty()) {
      // LeakSanitizer cannot work under a tracer; the other checks still do.
      auto asan =
          std::find_if(child.environment.begin(), child.environment.end(),
                       [](const std::string& entry) { return entry.starts_with("ASAN_OPTIONS="); });
      if (asan == child.environment.end()) {
        child.environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
      } else {
        *asan += ":detect_leaks=0";
      }
    }
    if (!lockWait.empty()) {
      child.environment.push_back("BRIXSEL_LOCK_WAIT=" + lockWait);
    }
    child.directory = tree_.path();
    return testing_support::runChild(child);
  }

  void expectUntouched() const {
    EXPECT_EQ(tree_.read("PKT/uABC"), kPacket);
    EXPECT_EQ(tree_.read("PKT/ftp.ext"), kCounter);
    EXPECT_FALSE(fs::exists(packets() / "ftpext.old"));
    EXPECT_FALSE(fs::exists(packets() / "r.bat"));
    EXPECT_FALSE(fs::exists(packets() / "uABC.041"));
  }

  void expectRefused(const ChildResult& result, const std::string& reason) const {
    EXPECT_EQ(result.exitCode, 4) << result.output;
    const std::string line =
        "brixsel: " + packets().string() + " cannot be locked for the run: " + reason;
    EXPECT_NE(result.output.find(line), std::string::npos) << result.output;
    expectUntouched();
  }

  static bool canTrace() {
    return ::access(kStrace, X_OK) == 0 &&
           std::system("/usr/bin/strace -qq -o /dev/null /bin/true 2>/dev/null") == 0;
  }

  TempDir tree_;
};

// Each call of the lock's, failing with each error a lock meets on a local disk, NFS or SMB,
// with the lock file there already and with it still to be made.
TEST_F(RunLockFaults, EveryFailingCallOfTheLockStopsTheRunBeforeAnyChange) {
  if (!canTrace()) {
    GTEST_SKIP() << "strace is missing or may not trace here";
  }
  struct Call {
    const char* name;
    const char* doing;
  };
  const Call calls[] = {{"openat", "cannot open or create .brixsel.lock"},
                        {"newfstatat", "cannot examine .brixsel.lock"},
                        {"fcntl", "cannot lock .brixsel.lock"}};
  struct Error {
    const char* name;
    const char* text;
  };
  const Error errors[] = {{"ENOLCK", "No locks available"},
                          {"EIO", "Input/output error"},
                          {"EACCES", "Permission denied"}};
  for (const bool fileThere : {false, true}) {
    for (const Call& call : calls) {
      for (const Error& error : errors) {
        SCOPED_TRACE(std::string(call.name) + " " + error.name +
                     (fileThere ? ", the lock file there" : ", no lock file yet"));
        fs::remove(lockFile());
        if (fileThere) {
          tree_.write("PKT/.brixsel.lock", "");
        }
        // The file's own name and what its descriptor is, so that only the lock's calls fail.
        const ChildResult result =
            run({kStrace, "-f", "-qq", "-o", "/dev/null", "-P", ".brixsel.lock", "-P",
                 lockFile().string(), "-e",
                 "inject=" + std::string(call.name) + ":error=" + error.name});
        if (!fileThere && std::string(call.name) != "openat") {
          // Made by the open that was let through; what failed after it is the same.
          EXPECT_TRUE(fs::is_regular_file(lockFile()));
        }
        expectRefused(result, std::string(call.doing) + ": " + error.text);
      }
    }
  }
}

// Nothing but a regular file of its own is the lock file: a link (to a file in the directory,
// or to nowhere), a directory or a FIFO of that name refuses the lock, and is left as it is.
TEST_F(RunLockFaults, WhatElseWearsTheLockFilesNameIsRefused) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& lock, const fs::path& directory);
    const char* reason;
  };
  const Case cases[] = {
      {"a link to the counter",
       [](const fs::path& lock, const fs::path&) { fs::create_symlink("ftp.ext", lock); },
       ".brixsel.lock is a symbolic link, not a file of its own"},
      {"a link to nowhere",
       [](const fs::path& lock, const fs::path&) { fs::create_symlink("gone", lock); },
       ".brixsel.lock is a symbolic link, not a file of its own"},
      {"a directory", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); },
       "cannot open or create .brixsel.lock: Is a directory"},
      {"a FIFO", [](const fs::path& lock, const fs::path&) { ::mkfifo(lock.c_str(), 0666); },
       ".brixsel.lock is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(lockFile());
    c.make(lockFile(), packets());
    const auto kind = fs::symlink_status(lockFile()).type();
    expectRefused(run(), c.reason);
    EXPECT_EQ(fs::symlink_status(lockFile()).type(), kind);
    EXPECT_FALSE(fs::exists(packets() / "gone"));
  }
  fs::remove_all(lockFile());
}

// Nothing is made outside the drives, the lock file neither: a working directory that a link
// leads to outside them gets none, and the run ends as every write there is refused, at its
// script, with nothing changed.
TEST_F(RunLockFaults, NoLockFileIsMadeWhereALinkLeadsOutOfTheDrives) {
  const TempDir outside;
  fs::rename(packets(), outside.path() / "PKT");
  fs::create_symlink(outside.path() / "PKT", packets());
  const ChildResult result = run();
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_NE(result.output.find("Unrecoverable error-- 75"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(outside.path() / "PKT/.brixsel.lock"));
  expectUntouched();
}

// The system lets go of the lock of a process that ends however it ends: the next run goes on
// at once, without waiting at all.
TEST_F(RunLockFaults, AHolderKilledOutrightLetsTheNextRunInAtOnce) {
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    ::close(output[0]);
    ::close(output[1]);
    ::execl(BRIXSEL_HOLD_RUN_LOCK, BRIXSEL_HOLD_RUN_LOCK, packets().c_str(), nullptr);
    ::_exit(127);
  }
  ::close(output[1]);
  char said[8] = {};
  ASSERT_GT(::read(output[0], said, sizeof said - 1), 0);
  ::close(output[0]);
  ASSERT_EQ(std::string(said), "held\n");

  const ChildResult busy = run({}, "0");
  EXPECT_EQ(busy.exitCode, 6) << busy.output;
  expectUntouched();

  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFSIGNALED(status));
  const ChildResult next = run({}, "0");
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(tree_.read("PKT/uABC.041"), kPacket);
  EXPECT_EQ(tree_.read("PKT/ftp.ext"), "042\r\n");
}

}  // namespace
