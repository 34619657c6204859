// Whole runs on real packet trees under the faults a user's machine has: files and directories
// the user may not read or write, names taken by directories, a working directory that has
// gone, a full device, a full file system and too few file handles. Each run must end with the
// number the run's rules give for that fault and lose nothing beyond what those rules say.
//
// Permission bits do not stop root, so a run as root is made as the unprivileged user
// "nobody", in a tree handed over to that user; the run is skipped when that is impossible.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/process/exec_arguments.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Who the program runs as, and what it may open.
struct Conditions {
  std::optional<rlim_t> openFiles;  // RLIMIT_NOFILE, set in the child before exec
  std::chrono::seconds timeout{30};
  // The commands run by a copy of the interpreter as a process of its own (C:\BIN\BRIXCMD.COM
  // in the tree) instead of inside the program.
  bool externalInterpreter = false;
  // With externalInterpreter: a shell script that stands in for the interpreter at that path,
  // handed the path of the real one as $BRIXCMD.
  std::string interpreterScript;
};

constexpr const char* kExternalInterpreter = "COMSPEC=C:\\BIN\\BRIXCMD.COM";

struct Outcome {
  std::string output;  // standard output and standard error together
  int exitCode = -1;   // -1 when ended by a signal
  int signal = 0;
  bool timedOut = false;
};

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The unprivileged user a run as root drops to; nothing when we are not root.
std::optional<Account> unprivilegedAccount() {
  if (::geteuid() != 0) {
    return std::nullopt;
  }
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) {
    return Account{65534, 65534};
  }
  return Account{entry->pw_uid, entry->pw_gid};
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void becomeChild(const Conditions& conditions, const std::optional<Account>& account,
                              const char* directory, int input, int output, char** argv,
                              char** envp) {
  ::dup2(input, STDIN_FILENO);
  ::dup2(output, STDOUT_FILENO);
  ::dup2(output, STDERR_FILENO);
  // A descriptor inherited from whatever started the tests would take a handle of the run's.
  if (::close_range(3, ~0U, 0) != 0) {
    for (int fd = 3; fd < 1024; ++fd) {
      ::close(fd);
    }
  }
  if (account) {
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(account->gid, account->gid, account->gid) != 0 ||
        ::setresuid(account->uid, account->uid, account->uid) != 0) {
      ::_exit(125);
    }
  }
  if (::chdir(directory) != 0) {
    ::_exit(125);
  }
  if (conditions.openFiles) {
    const rlimit limit{*conditions.openFiles, *conditions.openFiles};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      ::_exit(125);
    }
  }
  ::execve(argv[0], argv, envp);
  ::_exit(125);
}

// Runs the built program in `directory` with no terminal and nothing typed.
Outcome runProgram(const fs::path& directory, const Conditions& conditions,
                   const std::optional<Account>& account) {
  std::vector<std::string> arguments{BRIXSEL_PROGRAM};
  std::vector<std::string> environment = testing_support::environmentWithoutSettings();
  if (conditions.externalInterpreter) {
    environment.emplace_back(kExternalInterpreter);
  }
  auto argv = host::execVector(arguments);
  auto envp = host::execVector(environment);
  const std::string where = directory.string();
  int input[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = ::fork();
  if (child == 0) {
    becomeChild(conditions, account, where.c_str(), input[0], output[1], argv.data(), envp.data());
  }
  ::close(input[0]);
  ::close(input[1]);  // nothing is typed
  ::close(output[1]);
  Outcome outcome;
  if (child < 0) {
    ::close(output[0]);
    throw std::runtime_error("fork failed");
  }
  outcome.timedOut =
      !testing_support::collectOutput(output[0], child, conditions.timeout, outcome.output);
  ::close(output[0]);
  const testing_support::ExitOf ended = testing_support::waitForExit(child);
  outcome.exitCode = ended.exitCode;
  outcome.signal = ended.signal;
  return outcome;
}

// Whether the unprivileged account can start the built program at all (a build tree below a
// private home directory cannot be reached).
bool accountCanRunTheProgram(const Account& account) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(account.gid, account.gid, account.gid) != 0 ||
        ::setresuid(account.uid, account.uid, account.uid) != 0) {
      ::_exit(1);
    }
    ::_exit(::access(BRIXSEL_PROGRAM, X_OK) == 0 && ::access(BRIXSEL_INTERPRETER, X_OK) == 0 ? 0
                                                                                             : 1);
  }
  return testing_support::waitForExit(child).exitCode == 0;
}

std::string reportOf(int number, const std::string& message) {
  return "Unrecoverable error-- " + std::to_string(number) + " \r\n\r\n" + message +
         " in line 0 of module BRIXSEL  at address ";
}

// The sanitizers' own checks open descriptors (a pipe to probe memory) and misreport once none
// is left, so the runs short of handles are made in the plain build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr const char* kOrdinaryConfig = "C:\r\n\\PKT\r\nABC\r\n";
constexpr const char* kCounter = "041\r\n";
constexpr const char* kPacket = "packet\r\n";

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    account = unprivilegedAccount();
    if (account && !accountCanRunTheProgram(*account)) {
      GTEST_SKIP() << "user nobody cannot reach " << BRIXSEL_PROGRAM;
    }
  }

  // The ordinary tree: C:\brixsel.cfg naming C:, \PKT and the packet ABC; PKT\ftp.ext 041.
  void makeTree(const std::string& config = kOrdinaryConfig) {
    dir().write("brixsel.cfg", config);
    dir().write("PKT/uABC", kPacket);
    dir().write("PKT/ftp.ext", kCounter);
  }

  fs::path at(const std::string& relative) const { return dir().path() / relative; }

  void replaceByDirectory(const std::string& relative) {
    fs::remove(at(relative));
    fs::create_directory(at(relative));
  }

  void setMode(const std::string& relative, fs::perms mode) {
    fs::permissions(at(relative), mode, fs::perm_options::replace);
  }

  // Runs as the tree's owner: as root, the tree goes to the unprivileged account first.
  Outcome run(const Conditions& conditions = {}) {
    if (conditions.externalInterpreter) {
      fs::create_directories(at("BIN"));
      fs::copy_file(BRIXSEL_INTERPRETER, at("BIN/brixcmd.com"),
                    fs::copy_options::overwrite_existing);
      if (!conditions.interpreterScript.empty()) {
        fs::copy_file(BRIXSEL_INTERPRETER, at("BIN/real.com"),
                      fs::copy_options::overwrite_existing);
        dir().write("BIN/brixcmd.com", "#!/bin/sh\nBRIXCMD='" + at("BIN/real.com").string() +
                                           "'\n" + conditions.interpreterScript);
        fs::permissions(at("BIN/brixcmd.com"),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
      }
    }
    if (account) {
      handTreeOver();
    }
    return runProgram(dir().path(), conditions, account);
  }

  // What the ordinary tree holds when a run has changed nothing.
  void expectUntouched() {
    EXPECT_EQ(dir().read("PKT/uABC"), kPacket);
    EXPECT_EQ(dir().read("PKT/ftp.ext"), kCounter);
    EXPECT_FALSE(fs::exists(at("PKT/ftpext.old")));
    EXPECT_FALSE(fs::exists(at("PKT/r.bat")));
  }

  TempDir& dir() const { return *tree; }
  void freshTree() { tree = std::make_unique<TempDir>(); }

  std::optional<Account> account;

 private:
  // A tree the account does not own would fail the case for the wrong reason: say so instead.
  void handOver(const fs::path& path) {
    if (::lchown(path.c_str(), account->uid, account->gid) != 0) {
      ADD_FAILURE() << "lchown " << path << ": " << std::strerror(errno);
    }
  }
  void handTreeOver() {
    handOver(dir().path());
    for (const auto& entry : fs::recursive_directory_iterator(dir().path())) {
      handOver(entry.path());
    }
  }

  std::unique_ptr<TempDir> tree = std::make_unique<TempDir>();
};

// A counter that could be read but will not be written (read-only, or a link to a file
// outside the drives) is refused before the rename: no number is spent on a packet while the
// counter stays behind, and nothing changes.
TEST_F(Faults, ACounterThatCannotBeWrittenIsRefusedBeforeTheRename) {
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link out of the drives" : "read-only");
    freshTree();
    makeTree();
    TempDir outside;
    if (link) {
      outside.write("counter", kCounter);
      fs::remove(at("PKT/ftp.ext"));
      fs::create_symlink(outside.path() / "counter", at("PKT/ftp.ext"));
    } else {
      setMode("PKT/ftp.ext",
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find(reportOf(75, "Path/File access error")), std::string::npos)
        << result.output;
    EXPECT_EQ(dir().read("PKT/uABC"), kPacket);
    EXPECT_FALSE(fs::exists(at("PKT/uABC.041")));
    EXPECT_FALSE(fs::exists(at("PKT/ftpext.old")));
    EXPECT_FALSE(fs::exists(at("PKT/r.bat")));
    EXPECT_EQ(dir().read("PKT/ftp.ext"), kCounter);
    if (link) {
      EXPECT_EQ(outside.read("counter"), kCounter);
    }
  }
}

// Whatever the user may not read, and a directory the run may not write or enter, stops the
// run with the access error before anything has changed.
TEST_F(Faults, PlacesTheUserMayNotUseStopTheRunBeforeAnyChange) {
  struct Case {
    const char* name;
    std::string path;
    fs::perms mode;
  };
  const auto writeOnly = fs::perms::owner_write;
  const auto readOnlyDirectory = fs::perms::owner_read | fs::perms::owner_exec |
                                 fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
  const Case cases[] = {
      {"configuration the user may not read", "brixsel.cfg", writeOnly},
      {"packet the user may not read", "PKT/uABC", writeOnly},
      {"counter the user may not read", "PKT/ftp.ext", writeOnly},
      {"counter nobody may open", "PKT/ftp.ext", fs::perms::none},
      // The rename script cannot be created there.
      {"read-only working directory", "PKT", readOnlyDirectory},
      // cd succeeds, but no file in it can be opened.
      {"working directory the user may not enter", "PKT",
       fs::perms::owner_read | fs::perms::owner_write},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshTree();
    makeTree();
    setMode(c.path, c.mode);
    const Outcome result = run();
    setMode("PKT", fs::perms::owner_all);
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find(reportOf(75, "Path/File access error")), std::string::npos)
        << result.output;
    setMode(c.path, fs::perms::owner_all);
    expectUntouched();
  }
}

TEST_F(Faults, NamesTakenByDirectoriesAreAccessErrors) {
  for (const std::string path : {"brixsel.cfg", "PKT/uABC", "PKT/ftp.ext", "PKT/r.bat"}) {
    SCOPED_TRACE(path);
    freshTree();
    makeTree();
    replaceByDirectory(path);
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find(reportOf(75, "Path/File access error")), std::string::npos)
        << result.output;
    EXPECT_TRUE(fs::is_directory(at(path)));
    if (path != "PKT/uABC") {
      EXPECT_EQ(dir().read("PKT/uABC"), kPacket);
    }
    if (path != "PKT/ftp.ext") {
      EXPECT_EQ(dir().read("PKT/ftp.ext"), kCounter);
    }
    EXPECT_FALSE(fs::exists(at("PKT/ftpext.old")));
  }
}

// A working directory that may be searched but not listed: names are still found in any case,
// never taken for missing, so the counter in mixed case is the one read and advanced.
TEST_F(Faults, DirectoryThatCannotBeListedStillFindsItsFiles) {
  if (!account) {
    GTEST_SKIP() << "needs root, to run as the unprivileged user";
  }
  dir().write("brixsel.cfg", kOrdinaryConfig);
  dir().write("PKT/uABC", kPacket);
  dir().write("PKT/Ftp.Ext", kCounter);
  setMode("PKT", fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_exec |
                     fs::perms::others_exec);
  const Outcome result = run();
  setMode("PKT", fs::perms::owner_all);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("Creating missing file"), std::string::npos) << result.output;
  EXPECT_EQ(dir().read("PKT/Ftp.Ext"), "042\r\n");
  EXPECT_FALSE(fs::exists(at("PKT/ftp.ext")));
  EXPECT_EQ(dir().read("PKT/ftpext.old"), kCounter);
  EXPECT_EQ(dir().read("PKT/uABC.041"), kPacket);
}

// The backup command copies into a directory of that name, as the interpreter's copy does;
// the run itself goes on, and says by its exit code that no backup file was made.
TEST_F(Faults, BackupNameTakenByADirectoryGetsTheCopyInside) {
  makeTree();
  fs::create_directory(at("PKT/ftpext.old"));
  const Outcome result = run();
  EXPECT_EQ(result.exitCode, 7) << result.output;
  EXPECT_EQ(dir().read("PKT/ftpext.old/ftp.ext"), kCounter);
  EXPECT_EQ(dir().read("PKT/ftp.ext"), "042\r\n");
  EXPECT_EQ(dir().read("PKT/uABC.041"), kPacket);
}

// The next run after the working directory was removed: the interpreter's cd complains, the
// current directory stays the start directory, and the packet is looked for there.
TEST_F(Faults, WorkingDirectoryRemovedBetweenRuns) {
  makeTree();
  ASSERT_EQ(run().exitCode, 0);
  fs::remove_all(at("PKT"));

  Outcome result = run();
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("Invalid directory\r\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Your UABC file missing or in error. Please correct.\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir().path()), fs::directory_iterator()), 1);

  // With a packet of that name in the start directory, the counter's path names the missing
  // directory.
  dir().write("uABC", kPacket);
  result = run();
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_NE(result.output.find(reportOf(76, "Path not found")), std::string::npos) << result.output;
  EXPECT_EQ(dir().read("uABC"), kPacket);
  EXPECT_FALSE(fs::exists(at("PKT")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir().path()), fs::directory_iterator()), 2);
}

// A FIFO, a socket or a device where the run expects its packet, counter or script: nothing
// may wait on it (a FIFO would hold the lock for ever) or be written through it, so each is
// access denied before anything changes, with the commands run in the program and by an
// interpreter of their own.
TEST_F(Faults, SpecialFilesWhereRunFilesAreExpectedAreRefused) {
  enum class Kind { fifo, socket, fullDevice, endlessDevice };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {
      {"PKT/uABC", Kind::fifo},
      {"PKT/ftp.ext", Kind::fifo},
      {"PKT/r.bat", Kind::fifo},
      {"PKT/uABC", Kind::socket},
      {"PKT/ftp.ext", Kind::socket},
      {"PKT/r.bat", Kind::socket},
      {"PKT/r.bat", Kind::fullDevice},
      {"PKT/ftp.ext", Kind::fullDevice},
      {"PKT/ftp.ext", Kind::endlessDevice},
  };
  for (const bool external : {false, true}) {
    for (const Case& each : cases) {
      SCOPED_TRACE(std::string(each.name) + " kind " + std::to_string(static_cast<int>(each.kind)) +
                   (external ? " external" : ""));
      freshTree();
      makeTree();
      fs::remove(at(each.name));
      const std::string place = at(each.name).string();
      int socketFd = -1;
      switch (each.kind) {
        case Kind::fifo:
          ASSERT_EQ(::mkfifo(place.c_str(), 0666), 0);
          break;
        case Kind::socket: {
          socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
          sockaddr_un address{};
          address.sun_family = AF_UNIX;
          if (socketFd < 0 || place.size() >= sizeof(address.sun_path)) {
            continue;  // a temporary directory too deep for a socket's name
          }
          std::memcpy(address.sun_path, place.c_str(), place.size() + 1);
          ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
          break;
        }
        case Kind::fullDevice:
          fs::create_symlink("/dev/full", place);
          break;
        case Kind::endlessDevice:
          fs::create_symlink("/dev/zero", place);
          break;
      }
      Conditions conditions;
      conditions.timeout = std::chrono::seconds(10);
      conditions.externalInterpreter = external;
      const Outcome result = run(conditions);
      if (socketFd >= 0) {
        ::close(socketFd);
      }
      EXPECT_FALSE(result.timedOut);
      EXPECT_EQ(result.exitCode, 2) << result.output;
      EXPECT_NE(result.output.find(reportOf(75, "Path/File access error")), std::string::npos)
          << result.output;
      if (std::string(each.name) != "PKT/uABC") {
        EXPECT_EQ(dir().read("PKT/uABC"), kPacket);
      }
      if (std::string(each.name) != "PKT/ftp.ext") {
        EXPECT_EQ(dir().read("PKT/ftp.ext"), kCounter);
      }
      EXPECT_FALSE(fs::exists(at("PKT/ftpext.old")));
      EXPECT_FALSE(fs::exists(at("PKT/uABC.041")));
    }
  }
}

// Hard links planted under the names the run writes, to files of the same file system outside
// the drives: the run ends normally and the files elsewhere keep what they held.
TEST_F(Faults, HardLinksUnderTheRunsNamesAreNeverWrittenThrough) {
  for (const bool external : {false, true}) {
    for (const char* name : {"PKT/r.bat", "PKT/ftp.ext", "PKT/ftpext.old"}) {
      SCOPED_TRACE(std::string(name) + (external ? " external" : ""));
      freshTree();
      makeTree();
      TempDir elsewhere;
      elsewhere.write("victim", kCounter);
      fs::remove(at(name));
      std::error_code sameDisk;
      fs::create_hard_link(elsewhere.path() / "victim", at(name), sameDisk);
      if (sameDisk) {
        GTEST_SKIP() << "the temporary directories lie on different file systems";
      }
      Conditions conditions;
      conditions.externalInterpreter = external;
      const Outcome result = run(conditions);
      EXPECT_EQ(result.exitCode, 0) << result.output;
      EXPECT_EQ(elsewhere.read("victim"), kCounter);
      EXPECT_EQ(dir().read("PKT/uABC.041"), kPacket);
      EXPECT_EQ(dir().read("PKT/ftp.ext"), "042\r\n");
    }
  }
}

// A file system with no room left: the rename script is created, but its lines cannot be
// written, and the run stops before the rename with nothing else changed. The file system is
// a small one mounted over the working directory, in a mount namespace of this test's own.
TEST_F(Faults, FullFileSystemStopsTheRunAtTheScript) {
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no file system of our own can be mounted here";
  }
  makeTree();
  const fs::path packets = at("PKT");
  ASSERT_EQ(::mount("tmpfs", packets.c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0);
  struct Unmount {
    fs::path where;
    ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
  } unmount{packets};
  dir().write("PKT/uABC", kPacket);
  dir().write("PKT/ftp.ext", kCounter);
  // Every page taken: a file that grows until the file system refuses.
  const int filler = ::open((packets / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'f');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(errno, ENOSPC);
  ::close(filler);

  const Outcome result = run();
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_NE(result.output.find(reportOf(61, "Disk full")), std::string::npos) << result.output;
  EXPECT_EQ(dir().read("PKT/uABC"), kPacket);
  EXPECT_EQ(dir().read("PKT/ftp.ext"), kCounter);
  EXPECT_FALSE(fs::exists(packets / "ftpext.old"));
  // Created before its lines were refused, as the open for writing leaves it.
  EXPECT_EQ(fs::file_size(packets / "r.bat"), 0U);
}

// Too few file handles. The dynamic loader needs one beyond the standard three, so 4 is the
// least a process can start with; the program itself then never holds more than 4 at once.
// Whatever the limit, the run ends cleanly and the tree is either as it was or advanced
// consistently.
TEST_F(Faults, TooFewFileHandlesLoseNothing) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
  }
  for (const rlim_t limit : {4, 5, 6, 8}) {
    SCOPED_TRACE(limit);
    freshTree();
    makeTree();
    Conditions conditions;
    conditions.openFiles = limit;
    const Outcome result = run(conditions);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, 0) << result.output;
    const bool advanced = fs::exists(at("PKT/uABC.041"));
    if (advanced) {
      const bool backedUp =
          fs::is_regular_file(at("PKT/ftpext.old")) && dir().read("PKT/ftpext.old") == kCounter;
      EXPECT_EQ(result.exitCode, backedUp ? 0 : 7) << result.output;
      EXPECT_FALSE(fs::exists(at("PKT/uABC")));
      EXPECT_EQ(dir().read("PKT/ftp.ext"), "042\r\n");
    } else {
      EXPECT_NE(result.exitCode, 0) << result.output;
      expectUntouched();
    }
  }
}

// With one handle to spare for the interpreter, its copy cannot open the backup: that is the
// interpreter's own failure, shown on the screen, and the run goes on without a backup and
// ends with the exit code that says so (7). Inside
// the program the copy has the handles the program leaves (the program holds one for its lock
// on the working directory, and none for a watcher when there is no terminal); as a process of
// its own the interpreter runs short at the same limit.
TEST_F(Faults, HandlesRunningOutInTheBackupCopyLeaveNoBackup) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
  }
  for (const bool external : {false, true}) {
    SCOPED_TRACE(external ? "external interpreter" : "built in");
    freshTree();
    makeTree();
    Conditions conditions;
    conditions.externalInterpreter = external;
    conditions.openFiles = 5;
    const Outcome result = run(conditions);
    EXPECT_EQ(result.exitCode, 7) << result.output;
    EXPECT_NE(result.output.find("Too many open files\r\n"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(at("PKT/ftpext.old")));
    EXPECT_EQ(dir().read("PKT/ftp.ext"), "042\r\n");
    EXPECT_EQ(dir().read("PKT/uABC.041"), kPacket);
  }
}

// An interpreter of its own stopped by a signal in the backup's copy leaves no backup: the run
// goes on to its end, renames and advances as before, and says by its exit code (7) that the
// backup was not made.
TEST_F(Faults, ABackupCopyStoppedBySignalEndsWithBackupNotMade) {
  for (const char* signal : {"KILL", "TERM", "HUP", "INT"}) {
    SCOPED_TRACE(signal);
    freshTree();
    makeTree();
    Conditions conditions;
    conditions.externalInterpreter = true;
    conditions.interpreterScript = std::string("case \"$*\" in *copy*) kill -") + signal +
                                   " $$; sleep 5; exit 9;; esac\nexec \"$BRIXCMD\" \"$@\"\n";
    const Outcome result = run(conditions);
    EXPECT_EQ(result.exitCode, 7) << result.output;
    EXPECT_FALSE(fs::exists(at("PKT/ftpext.old")));
    EXPECT_EQ(dir().read("PKT/ftp.ext"), "042\r\n");
    EXPECT_EQ(dir().read("PKT/uABC.041"), kPacket);
  }
  // The same interpreter letting the copy through: a backup, and the ordinary end.
  freshTree();
  makeTree();
  Conditions conditions;
  conditions.externalInterpreter = true;
  conditions.interpreterScript = "exec \"$BRIXCMD\" \"$@\"\n";
  const Outcome result = run(conditions);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(dir().read("PKT/ftpext.old"), kCounter);
}

// The interpreter of its own stopped by a signal in the run's first "cd": the drive and
// directory it was to select are not known to be selected, so the run stops before any change
// (as for an interpreter that could not start) instead of looking for the packet in the start
// directory and calling it missing. The stand-in carries the protocol's header, as every copy
// of the interpreter does, so the program knows it for one that always reports back.
TEST_F(Faults, AnInterpreterStoppedInTheFirstCdStopsTheRunUntouched) {
  for (const char* signal : {"KILL", "TERM", "HUP", "INT"}) {
    SCOPED_TRACE(signal);
    freshTree();
    makeTree();
    Conditions conditions;
    conditions.externalInterpreter = true;
    conditions.interpreterScript =
        std::string("# brixsel-session 1 report\ncase \"$*\" in *cd*) kill -") + signal +
        " $$; sleep 5; exit 9;; esac\nexec \"$BRIXCMD\" \"$@\"\n";
    const Outcome result = run(conditions);
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find(reportOf(5, "Illegal function call")), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("file missing or in error"), std::string::npos) << result.output;
    expectUntouched();
  }
}

// An interpreter that cannot even load (no handle left for its libraries) has not been
// started: the first command must fail with 5, not run on as if the command had failed inside
// the interpreter, which would go on in the start directory and report the packet as missing.
TEST_F(Faults, InterpreterThatCannotLoadIsAFailedStart) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
  }
  makeTree();
  Conditions conditions;
  conditions.externalInterpreter = true;
  conditions.openFiles = 4;
  const Outcome result = run(conditions);
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_NE(result.output.find(reportOf(5, "Illegal function call")), std::string::npos)
      << result.output;
  expectUntouched();
}

}  // namespace
