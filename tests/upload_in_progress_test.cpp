// A packet that another process still has open for writing (an upload in progress) is never
// numbered: the host's hold against writers (a read lease) tells such a file apart, a run waits
// for the writer to close it and numbers it whole, or gives up with exit code 8 and changes
// nothing; while the run holds the packet, a writer's open waits for the rename.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/dos/posix/dos_posix.h"
#include "host/dos/posix/writer_hold.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildResult;
using testing_support::ChildRun;
using testing_support::TempDir;

// Another process with the file open as `flags` says, until it is let go; as an uploading
// server has it.
class OtherOpener {
 public:
  OtherOpener(const fs::path& file, int flags) {
    int ready[2];
    int release[2];
    // Close-on-exec: a program the test starts meanwhile must not keep the release pipe open.
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(file.c_str(), flags | O_CLOEXEC, 0644);
      const char opened = fd >= 0 ? 'y' : 'n';
      bool done = ::write(ready[1], &opened, 1) == 1;
      char ignored = 0;
      done = ::read(release[0], &ignored, 1) >= 0 && done;
      if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
        done = ::write(fd, "rest\r\n", 6) == 6 && done;  // the end of the upload
      }
      ::_exit(done ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char opened = 'n';
    EXPECT_EQ(::read(ready[0], &opened, 1), 1);
    EXPECT_EQ(opened, 'y');
    ::close(ready[0]);
  }
  OtherOpener(const OtherOpener&) = delete;
  OtherOpener& operator=(const OtherOpener&) = delete;
  ~OtherOpener() { letGo(); }

  // Writes the rest and closes the file; returns once the process has ended.
  void letGo() {
    if (pid_ <= 0) {
      return;
    }
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

// Whether another process can open the file for writing now, without waiting: the answer of
// its open, 0 when it could.
int otherProcessOpenForWriting(const fs::path& file) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ::_exit(fd >= 0 ? 0 : (errno & 0x7f));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class WriterHoldTest : public ::testing::Test {
 protected:
  WriterHoldTest() {
    temp.write("c/pkt/uabc", "packet\r\n");
    temp.write("z/command.com", "#!/bin/sh\n");
    dos = std::make_unique<host::DosPosix>(host::DriveTable::fromEnvironment(
        {"BRIXSEL_DRIVE_C=" + (temp.path() / "c").string()}, (temp.path() / "c/pkt").string(),
        (temp.path() / "z").string()));
  }
  [[nodiscard]] fs::path packet() const { return temp.path() / "c/pkt/uabc"; }

  TempDir temp;
  std::unique_ptr<host::DosPosix> dos;
};

// Every way a process can have a file open for writing counts; a reader does not.
TEST_F(WriterHoldTest, AFileOpenForWritingElsewhereIsNotHeldUntilTheWriterCloses) {
  struct Case {
    const char* what;
    int flags;
    bool writer;
  };
  const Case cases[] = {
      {"write only", O_WRONLY, true},
      {"read and write", O_RDWR, true},
      {"appending", O_WRONLY | O_APPEND, true},
      {"read only", O_RDONLY, false},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    OtherOpener other(packet(), one.flags);
    const auto held = dos->holdAgainstWriters("UABC");
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(held.value, !one.writer);
    dos->releaseWriteHold();
    other.letGo();
    const auto afterwards = dos->holdAgainstWriters("C:\\PKT\\uAbC");
    ASSERT_TRUE(afterwards.ok());
    EXPECT_TRUE(afterwards.value);
    dos->releaseWriteHold();
  }
}

TEST_F(WriterHoldTest, WhileHeldAWriterMustWaitAndMayGoOnOnceReleased) {
  const auto held = dos->holdAgainstWriters("UABC");
  ASSERT_TRUE(held.ok() && held.value);
  EXPECT_EQ(otherProcessOpenForWriting(packet()), EWOULDBLOCK);
  // The writer's attempt reached this process without ending it.
  for (int i = 0; i < 100 && !host::WriterHold::writerWaited(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(host::WriterHold::writerWaited());
  // The hold stays on the file under its new name, as when the run renames the packet.
  ASSERT_TRUE(dos->rename("UABC", "UABC.041").ok());
  dos->releaseWriteHold();
  EXPECT_EQ(otherProcessOpenForWriting(temp.path() / "c/pkt/uabc.041"), 0);
}

// What the host cannot guard goes unguarded, never waited for: the run's own open reports it.
TEST_F(WriterHoldTest, WhatCannotBeHeldIsLeftToTheRun) {
  fs::create_directories(temp.path() / "c/pkt/sub");
  ASSERT_EQ(::mkfifo((temp.path() / "c/pkt/fifo").c_str(), 0644), 0);
  for (const char* name : {"UNONE", "SUB", "FIFO", "NUL", "\\NODIR\\UABC"}) {
    SCOPED_TRACE(name);
    const auto held = dos->holdAgainstWriters(name);
    EXPECT_TRUE(!held.ok() || held.value);
    dos->releaseWriteHold();
  }
}

// Without CAP_LEASE only the file's owner may take a lease: another user's packet goes
// unguarded rather than waited for, as on a file system without leases.
TEST_F(WriterHoldTest, AnotherUsersFileWithoutTheRightGoesUnguarded) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to become another user";
  }
  fs::permissions(temp.path(), fs::perms::all);
  OtherOpener writer(packet(), O_WRONLY);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(2);
    }
    host::WriterHold hold;
    const std::string path = packet().string();
    const auto open = [&path](int flags) { return ::open(path.c_str(), flags | O_CLOEXEC); };
    ::_exit(hold.take(open) == host::WriterHoldOutcome::unguarded ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The run as a sysop meets it: a packet another process still writes.
class UploadInProgress : public ::testing::Test {
 protected:
  UploadInProgress() {
    tree.write("brixsel.cfg", "C:\r\n\\PKT\r\nABC\r\n");
    tree.write("PKT/uABC", "half of a packet\r\n");
    tree.write("PKT/ftp.ext", "041\r\n");
  }
  [[nodiscard]] ChildResult run(const std::string& lockWait) const {
    ChildRun child;
    child.arguments = {BRIXSEL_PROGRAM};
    child.environment = testing_support::environmentWithoutSettings();
    child.environment.push_back("BRIXSEL_LOCK_WAIT=" + lockWait);
    child.directory = tree.path();
    return testing_support::runChild(child);
  }
  // The directory's DOS files: the run lock's file is the lock's, made by the first run.
  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(tree.path() / "PKT")) {
      if (entry.path().filename() != ".brixsel.lock") {
        found.push_back(entry.path().filename().string());
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  TempDir tree;
};

TEST_F(UploadInProgress, AWriterForTheWholeWaitEndsTheRunWithNothingChanged) {
  OtherOpener upload(tree.path() / "PKT/uABC", O_WRONLY | O_APPEND);
  const ChildResult result = run("0");
  EXPECT_EQ(result.exitCode, 8) << result.output;
  EXPECT_NE(result.output.find("The packet is not complete yet; gave up waiting, nothing was "
                               "done\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(names(), (std::vector<std::string>{"ftp.ext", "uABC"}));
  EXPECT_EQ(tree.read("PKT/ftp.ext"), "041\r\n");
  upload.letGo();
  EXPECT_EQ(tree.read("PKT/uABC"), "half of a packet\r\nrest\r\n");
}

TEST_F(UploadInProgress, AnUploadThatEndsDuringTheWaitIsNumberedWhole) {
  OtherOpener upload(tree.path() / "PKT/uABC", O_WRONLY | O_APPEND);
  std::thread finish([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    upload.letGo();
  });
  const ChildResult result = run("20");
  finish.join();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(names(), (std::vector<std::string>{"ftp.ext", "ftpext.old", "uABC.041"}));
  EXPECT_EQ(tree.read("PKT/uABC.041"), "half of a packet\r\nrest\r\n");
  EXPECT_EQ(tree.read("PKT/ftp.ext"), "042\r\n");
}

}  // namespace
