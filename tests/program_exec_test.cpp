// Running a program as DOS's 4Bh would: arguments, environment, signals, failures, and the
// drive state handed over and back.
#include "host/process/program_exec.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "host/dos/drive_table.h"
#include "support/temp_dir.h"

namespace {

class ProgramExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("c/PKT/uABC", "packet");
    drives_ = host::DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + path("c")}, path("c"),
                                                BRIXSEL_BINARY_DIR "/z");
  }

  [[nodiscard]] std::string path(const std::string& relative) const {
    return (dir_.path() / relative).string();
  }

  // An executable shell script in the temporary directory.
  std::string script(const std::string& name, const std::string& body) {
    dir_.write(name, "#!/bin/sh\n" + body);
    ::chmod(path(name).c_str(), 0755);
    return path(name);
  }

  host::DosStatus run(const std::string& program, std::string_view tail,
                      const std::vector<std::string>& environment = {}) {
    return host::runProgram(program, tail, environment, drives_);
  }

  testing_support::TempDir dir_;
  host::DriveTable drives_;
};

TEST_F(ProgramExecTest, TailIsOneArgumentAndEnvironmentIsTheGivenOne) {
  const std::string out = path("out");
  const std::string program =
      script("show", "printf '%s|%s|%s|%s\\n' \"$#\" \"$1\" \"$FOO\" \"$HOME\" > " + out +
                         "\nenv | grep -c BRIXSEL_SESSION_FD= >> " + out + "\n");
  ASSERT_TRUE(run(program, "/C cd \\PKT  |x>y", {"FOO=bar", "BRIXSEL_SESSION_FD=1"}).ok());
  EXPECT_EQ(dir_.read("out"), "1|/C cd \\PKT  |x>y|bar|\n1\n");
  ASSERT_TRUE(run(program, "", {}).ok());
  EXPECT_EQ(dir_.read("out"), "0|||\n1\n");
}

TEST_F(ProgramExecTest, ChildReadsTheRequestOnTheNamedDescriptor) {
  const std::string program =
      script("peek", "cat /proc/self/fd/$BRIXSEL_SESSION_FD > " + path("got") + "\n");
  ASSERT_TRUE(run(program, "").ok());
  EXPECT_EQ(dir_.read("got"), "brixsel-session 1 request\n" + drives_.serialize());
}

TEST_F(ProgramExecTest, StartFailuresAreDosErrors) {
  dir_.write("plain.com", "#!/bin/sh\n");
  dir_.write("junk.com", "\x01\x02\x03 not a program");
  ::chmod(path("junk.com").c_str(), 0755);
  struct Case {
    std::string program;
    host::DosError error;
  };
  const std::vector<Case> cases = {
      {path("missing.com"), host::DosError::fileNotFound},
      {path("plain.com"), host::DosError::accessDenied},
      {path("c"), host::DosError::accessDenied},
      {path("junk.com"), host::DosError::badFormat},
      {path("plain.com/x"), host::DosError::pathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.program, "/C C:").error, c.error) << c.program;
  }
  // An argument cannot carry a NUL: the command would be cut short, so none is run.
  const std::string program = script("mark", "touch " + path("ran") + "\n");
  EXPECT_EQ(run(program, std::string_view("del x\0y", 7)).error, host::DosError::invalidFunction);
  EXPECT_FALSE(dir_.exists("ran"));
}

int interruptsSeen = 0;
extern "C" void countInterrupt(int) { ++interruptsSeen; }

TEST_F(ProgramExecTest, BreakKeysBelongToTheChild) {
  struct sigaction counting {};
  counting.sa_handler = countInterrupt;
  sigemptyset(&counting.sa_mask);
  struct sigaction saved {};
  sigaction(SIGINT, &counting, &saved);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t savedMask;
  sigprocmask(SIG_BLOCK, &blocked, &savedMask);

  // The parent outlives Ctrl+\ sent while the child runs (a SIGINT sent by another process
  // ends it, and Ctrl+C typed at the terminal is the child's: both shown in the terminal
  // tests); the child itself has the default dispositions and blocks nothing, so its own
  // Ctrl+C ends it.
  const std::string program =
      script("keys",
             "kill -QUIT $PPID\n"
             "while read key value; do [ \"$key\" = SigBlk: ] && echo $value > " +
                 path("mask") + "; done < /proc/$$/status\nkill -INT $$\ntouch " +
                 path("survived") + "\n");
  interruptsSeen = 0;
  EXPECT_TRUE(run(program, "").ok());
  EXPECT_EQ(interruptsSeen, 0);
  EXPECT_FALSE(dir_.exists("survived"));
  EXPECT_EQ(dir_.read("mask"), "0000000000000000\n");

  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, countInterrupt);
  ::raise(SIGINT);
  EXPECT_EQ(interruptsSeen, 1);

  sigprocmask(SIG_SETMASK, &savedMask, nullptr);
  sigaction(SIGINT, &saved, nullptr);
}

TEST_F(ProgramExecTest, InterpreterHandsItsDirectoryBack) {
  ASSERT_TRUE(run(BRIXSEL_INTERPRETER, "/C cd \\PKT").ok());
  EXPECT_EQ(drives_.currentDirectory(2), "PKT");
  // Whatever the interpreter prints, a failing command changes nothing.
  ASSERT_TRUE(run(BRIXSEL_INTERPRETER, "/C cd \\NOPE").ok());
  EXPECT_EQ(drives_.currentDirectory(2), "PKT");
  ASSERT_TRUE(run(BRIXSEL_INTERPRETER, "/C Z:").ok());
  EXPECT_EQ(drives_.currentDrive(), host::DriveTable::systemDrive);
}

TEST_F(ProgramExecTest, OtherProgramsReportNothing) {
  drives_.setCurrentDirectory(2, "PKT");
  const host::DriveTable before = drives_;
  const std::string program = script("other", "cd /\nexit 3\n");
  ASSERT_TRUE(run(program, "/C cd \\").ok());
  EXPECT_EQ(drives_, before);
}

}  // namespace
