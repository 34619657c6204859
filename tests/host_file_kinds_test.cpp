// Host entries that are more than one name for one file: links in a drive's directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/dos/posix/dos_posix.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildResult;
using testing_support::ChildRun;
using testing_support::TempDir;

class HostFileKindsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("PKT/ftp.ext", "041\r\n"); }

  [[nodiscard]] fs::path pkt() const { return dir_.path() / "PKT"; }

  [[nodiscard]] ChildResult commandLine(const std::string& line) const {
    ChildRun run;
    run.arguments = {BRIXSEL_INTERPRETER, "/C " + line};
    run.environment = {"BRIXSEL_DRIVE_C=" + dir_.path().string(), "PATH=/usr/bin:/bin"};
    run.directory = pkt();
    run.timeout = std::chrono::seconds(10);
    return testing_support::runChild(run);
  }

  TempDir dir_;
};

// COPY opens its source, then creates the target: through a link that would empty the source
// and report it copied.
TEST_F(HostFileKindsTest, CopyOntoALinkToItsSourceKeepsTheSource) {
  fs::create_symlink("ftp.ext", pkt() / "soft.old");
  fs::create_hard_link(pkt() / "ftp.ext", pkt() / "hard.old");
  for (const char* target : {"soft.old", "hard.old"}) {
    const ChildResult result = commandLine(std::string("copy ftp.ext ") + target);
    EXPECT_NE(result.output.find("0 file(s) copied"), std::string::npos) << target;
    EXPECT_EQ(dir_.read("PKT/ftp.ext"), "041\r\n") << target;
  }
}

TEST_F(HostFileKindsTest, CreateRefusesAFileOpenUnderAnotherName) {
  fs::create_symlink("ftp.ext", pkt() / "soft.old");
  host::DosPosix dos(host::DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + dir_.path().string()},
                                                       pkt().string(), ""));
  const auto reading = dos.open("FTP.EXT", host::Access::read);
  ASSERT_TRUE(reading.ok());
  const auto created = dos.create("SOFT.OLD", host::attribute::normal);
  EXPECT_EQ(created.status.error, host::DosError::accessDenied);
  EXPECT_EQ(dos.extendedError(), 32);
  EXPECT_EQ(dir_.read("PKT/ftp.ext"), "041\r\n");
  // Once the file is closed, the other name may be cut as usual.
  ASSERT_TRUE(dos.close(reading.value).ok());
  const auto again = dos.create("SOFT.OLD", host::attribute::normal);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(dos.close(again.value).ok());
  EXPECT_EQ(dir_.read("PKT/ftp.ext"), "");
}

}  // namespace

// A name in a drive that is a symbolic link: writes, cuts, renames and deletions through it are
// refused as access denied when it leads outside every drive that may be written, and work as
// through the file itself when it stays inside.
class LinkedNamesTest : public ::testing::Test {
 protected:
  LinkedNamesTest() : dos(prepare(dir_)) {}

  static host::DriveTable prepare(const TempDir& dir) {
    dir.write("c/pkt/ftp.ext", "041\r\n");
    dir.write("c/keep/inside.txt", "inside\r\n");
    dir.write("outside/victim.txt", "precious\r\n");
    // Beside drive C: (c), a directory whose name only begins like it: no place inside c.
    dir.write("cx/victim.txt", "precious\r\n");
    dir.write("z/command.com", "#!/bin/sh\n");
    return host::DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + (dir.path() / "c").string()},
                                             (dir.path() / "c" / "pkt").string(),
                                             (dir.path() / "z").string());
  }

  [[nodiscard]] fs::path at(const std::string& relative) const { return dir_.path() / relative; }

  // Every way of changing a file through a name, each on a fresh link called LINK.TXT.
  host::DosError change(const std::string& how) {
    if (how == "create") {
      const auto created = dos.create("LINK.TXT", host::attribute::normal);
      if (created.ok()) {
        (void)dos.write(created.value, bytesOf("new\r\n"));
        (void)dos.close(created.value);
      }
      return created.status.error;
    }
    if (how == "write") {
      const auto opened = dos.open("LINK.TXT", host::Access::write);
      if (opened.ok()) {
        (void)dos.write(opened.value, {});
        (void)dos.write(opened.value, bytesOf("new\r\n"));
        (void)dos.close(opened.value);
      }
      return opened.status.error;
    }
    if (how == "rename") {
      return dos.rename("LINK.TXT", "MOVED.TXT").error;
    }
    if (how == "read") {
      const auto opened = dos.open("LINK.TXT", host::Access::read);
      if (opened.ok()) {
        (void)dos.close(opened.value);
      }
      return opened.status.error;
    }
    return dos.remove("LINK.TXT").error;
  }

  static std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }

  TempDir dir_;
  host::DosPosix dos;
};

TEST_F(LinkedNamesTest, ALinkOutOfTheDrivesIsAccessDenied) {
  const fs::path victim = at("outside/victim.txt");
  const fs::path missing = at("outside/made.txt");
  struct Case {
    const char* what;
    fs::path target;
  };
  const Case cases[] = {
      {"a file outside", victim},
      {"a file outside, by a relative link", "../../outside/victim.txt"},
      {"a missing file outside", missing},
      {"a file in a directory named like the drive's and more", at("cx/victim.txt")},
      {"the same, by a relative link", "../../cx/victim.txt"},
      {"a file on the read-only system drive", at("z/command.com")}};
  for (const Case& c : cases) {
    for (const std::string how : {"create", "write", "rename", "delete", "read"}) {
      // The system drive is a drive: what lies there may be read.
      if (how == "read" && c.target == at("z/command.com")) {
        continue;
      }
      SCOPED_TRACE(std::string(c.what) + ", " + how);
      fs::remove(at("c/pkt/link.txt"));
      fs::create_symlink(c.target, at("c/pkt/link.txt"));
      EXPECT_EQ(change(how), host::DosError::accessDenied);
      EXPECT_TRUE(fs::is_symlink(at("c/pkt/link.txt")));
      EXPECT_EQ(dir_.read("outside/victim.txt"), "precious\r\n");
      EXPECT_EQ(dir_.read("cx/victim.txt"), "precious\r\n");
      EXPECT_FALSE(fs::exists(missing));
      EXPECT_EQ(dir_.read("z/command.com"), "#!/bin/sh\n");
    }
  }
  // A directory on the way that leads outside is refused alike.
  fs::create_directory_symlink(at("outside"), at("c/pkt/away"));
  EXPECT_EQ(dos.create("AWAY\\NEW.TXT", host::attribute::normal).status.error,
            host::DosError::accessDenied);
  EXPECT_EQ(dos.open("AWAY\\VICTIM.TXT", host::Access::write).status.error,
            host::DosError::accessDenied);
  EXPECT_EQ(dos.remove("AWAY\\VICTIM.TXT").error, host::DosError::accessDenied);
  EXPECT_EQ(dir_.read("outside/victim.txt"), "precious\r\n");
  // Nor is anything read or listed there: nothing outside the drives shows on the screen.
  EXPECT_EQ(dos.open("AWAY\\VICTIM.TXT", host::Access::read).status.error,
            host::DosError::accessDenied);
  host::FindState found;
  EXPECT_EQ(dos.findFirst("AWAY\\*.*", host::attribute::normal, found).status.error,
            host::DosError::accessDenied);
  // A run that changes into such a directory (as the run does into its packet directory) gets
  // there, and is refused at the first name it looks up: access denied, as Windows refuses it.
  ASSERT_TRUE(dos.changeDirectory("AWAY").ok());
  EXPECT_EQ(dos.open("VICTIM.TXT", host::Access::read).status.error, host::DosError::accessDenied);
  ASSERT_TRUE(dos.changeDirectory("..").ok());
  // A listing shows such a link, so that commands name it when they are refused, but nothing
  // of what it leads to: a plain empty file.
  const auto listed = dos.findFirst("AWAY", host::attribute::directory, found);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value.attributes, host::attribute::normal);
  EXPECT_EQ(listed.value.size, 0U);
}

TEST_F(LinkedNamesTest, ALinkWithinTheDrivesWorksAsTheFileItself) {
  for (const std::string how : {"create", "write"}) {
    SCOPED_TRACE(how);
    dir_.write("c/keep/inside.txt", "inside\r\n");
    fs::remove(at("c/pkt/link.txt"));
    fs::create_symlink(at("c/keep/inside.txt"), at("c/pkt/link.txt"));
    EXPECT_EQ(change(how), host::DosError::none);
    EXPECT_TRUE(fs::is_symlink(at("c/pkt/link.txt")));
    EXPECT_EQ(dir_.read("c/keep/inside.txt"), "new\r\n");
  }
  EXPECT_EQ(change("rename"), host::DosError::none);
  EXPECT_TRUE(fs::is_symlink(at("c/pkt/moved.txt")));
  fs::create_symlink("../keep/inside.txt", at("c/pkt/link.txt"));
  EXPECT_EQ(change("delete"), host::DosError::none);
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("c/pkt/link.txt"))));
  EXPECT_EQ(dir_.read("c/keep/inside.txt"), "new\r\n");

  // A dangling link whose target would lie inside: creating through it makes the target.
  fs::create_symlink("../keep/made.txt", at("c/pkt/link.txt"));
  EXPECT_EQ(change("create"), host::DosError::none);
  EXPECT_EQ(dir_.read("c/keep/made.txt"), "new\r\n");
  EXPECT_TRUE(fs::is_symlink(at("c/pkt/link.txt")));
}

// A file cut to nothing and written anew is replaced whole: the old contents stay until the
// close, the file keeps its owner and mode, and nothing is left beside it.
TEST_F(LinkedNamesTest, ACutFileIsReplacedWholeKeepingOwnerAndMode) {
  const fs::path counter = at("c/pkt/ftp.ext");
  ::chmod(counter.c_str(), 0640);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(counter.c_str(), 65534, 65534), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(counter.c_str(), &before), 0);
  const auto opened = dos.open("FTP.EXT", host::Access::write);
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE(dos.write(opened.value, {}).ok());
  ASSERT_EQ(dos.write(opened.value, bytesOf("042\r\n")).value, 5);
  EXPECT_EQ(dir_.read("c/pkt/ftp.ext"), "041\r\n");
  ASSERT_TRUE(dos.close(opened.value).ok());
  EXPECT_EQ(dir_.read("c/pkt/ftp.ext"), "042\r\n");
  struct stat after {};
  ASSERT_EQ(::stat(counter.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(at("c/pkt"))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"ftp.ext"});
}

// A file with another name (a hard link planted under a name that is written, as the run's
// script is) is made anew, empty or not and by either way of cutting it: what is written
// never reaches the file under the other name.
TEST_F(LinkedNamesTest, AFileWithAnotherNameIsNeverWrittenThrough) {
  for (const std::string held : {"041\r\n", ""}) {
    for (const bool create : {true, false}) {
      SCOPED_TRACE((create ? "create, " : "open and cut, ") + std::to_string(held.size()));
      fs::remove(at("c/pkt/r.bat"));
      dir_.write("elsewhere/victim", held);
      fs::create_hard_link(at("elsewhere/victim"), at("c/pkt/r.bat"));
      const auto opened = create ? dos.create("R.BAT", host::attribute::normal)
                                 : dos.open("R.BAT", host::Access::write);
      ASSERT_TRUE(opened.ok());
      ASSERT_TRUE(dos.write(opened.value, {}).ok());
      ASSERT_EQ(dos.write(opened.value, bytesOf("@ECHO OFF\r\n")).value, 11);
      ASSERT_TRUE(dos.close(opened.value).ok());
      EXPECT_EQ(dir_.read("elsewhere/victim"), held);
      EXPECT_EQ(dir_.read("c/pkt/r.bat"), "@ECHO OFF\r\n");
      EXPECT_EQ(fs::hard_link_count(at("c/pkt/r.bat")), 1U);
    }
  }
}

// Started in Pkt beside PKT, whose names are one DOS name: the lookups would find PKT, so the
// program refuses to start rather than work on the other directory's files.
TEST(StartDirectory, ACaseTwinOfTheStartDirectoryStopsTheStart) {
  TempDir dir;
  for (const std::string name : {"Pkt", "PKT"}) {
    dir.write(name + "/brixsel.cfg", "C:\r\n\\" + name + "\r\nABC\r\n");
    dir.write(name + "/uABC", "packet\r\n");
    dir.write(name + "/ftp.ext", "041\r\n");
  }
  ChildRun run;
  run.arguments = {BRIXSEL_PROGRAM};
  run.environment = testing_support::environmentWithoutSettings();
  run.environment.push_back("BRIXSEL_DRIVE_C=" + dir.path().string());
  run.directory = dir.path() / "Pkt";
  const ChildResult refused = testing_support::runChild(run);
  EXPECT_EQ(refused.exitCode, 4) << refused.output;
  EXPECT_EQ(refused.output.find("brixsel: the start directory " + (dir.path() / "Pkt").string()),
            0U)
      << refused.output;
  for (const std::string name : {"Pkt", "PKT"}) {
    EXPECT_EQ(dir.read(name + "/ftp.ext"), "041\r\n");
    EXPECT_EQ(dir.read(name + "/uABC"), "packet\r\n");
  }

  run.directory = dir.path() / "PKT";
  const ChildResult started = testing_support::runChild(run);
  EXPECT_EQ(started.exitCode, 0) << started.output;
  EXPECT_EQ(dir.read("PKT/ftp.ext"), "042\r\n");
  EXPECT_EQ(dir.read("Pkt/ftp.ext"), "041\r\n");
}
