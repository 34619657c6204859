/*
 * Drives a DosPosix over real temporary directories and compares what the DOS calls report with
 * what then lies on the host. The fixture maps C:, D: and Z: to directories of one TempDir and E:
 * to /dev, so a test can prepare host files, act through DOS paths and look at the host again, or
 * go the other way round. Its helpers chain the handle calls in their needed order: create or
 * open, then write or read, then close. Some tests also change state of the whole process, such as
 * resource limits, signals, the environment or descriptor 1, and put it back before they end.
 */
#include "host/dos/posix/dos_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/process/program_exec.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host::Access;
using host::DosError;
using host::DosPosix;
using host::DriveTable;
using host::FindState;
using testing_support::TempDir;

// Drives count from 0 for A:, which is what currentDrive() and selectDrive() use.
// currentDirectory() counts one higher and takes 0 for the current drive, so C: is asked there as
// driveC + 1, that is 3.
constexpr std::uint8_t driveC = 2;
constexpr std::uint8_t driveD = 3;

// The span points into the text and copies nothing, so the text must live until the call that
// takes it returns. The length comes from the view, so a zero byte within the text does not end
// it.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// C: and D: over directories of their own, Z: as the system drive; the run starts in C:\PKT.
// The host name a DOS name written in upper case is created as.
std::string lowerCase(std::string name) {
  // The character is taken as unsigned char because std::tolower is undefined for a negative
  // value, which a plain char holds for bytes above 127 where char is signed.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

class DosPosixTest : public ::testing::Test {
 protected:
  // makeDrives() uses temp, so temp must stay declared before dos: members are built in the order
  // of their declaration. They are destroyed in reverse, so dos goes before the directory it works
  // in.
  DosPosixTest() : dos(makeDrives()) {}

  // May run more than once in a test, as the environment test does for its second DosPosix:
  // create_directories accepts directories that exist, and command.com is written with the same
  // text again.
  DriveTable makeDrives() {
    fs::create_directories(temp.path() / "c" / "pkt");
    fs::create_directories(temp.path() / "d");
    fs::create_directories(temp.path() / "z");
    temp.write("z/command.com", "#!/bin/sh\n");
    // E: is the host's devices, so that a name in C: may lead to one: a link that leads outside
    // every drive is refused.
    return DriveTable::fromEnvironment(
        {"BRIXSEL_DRIVE_C=" + host("c"), "BRIXSEL_DRIVE_D=" + host("d"), "BRIXSEL_DRIVE_E=/dev"},
        host("c/pkt"), host("z"));
  }
  [[nodiscard]] std::string host(const std::string& relative) const {
    return (temp.path() / relative).string();
  }
  // The names in a host directory, to see exactly what was created.
  [[nodiscard]] std::vector<std::string> hostNames(const std::string& relative) const {
    // Directory iteration has no defined order, so the names are sorted by bytes for comparison
    // with a fixed list. Upper case therefore comes first: "Mixed" stands before "ftp.ext".
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path() / relative)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Must return void, because ASSERT_TRUE leaves the function with a plain return. A failed create
  // is thus reported and skips the write, but the calling test goes on.
  void writeThrough(std::string_view path, std::string_view text) {
    const auto handle = dos.create(path, host::attribute::normal);
    ASSERT_TRUE(handle.ok()) << path;
    EXPECT_EQ(dos.write(handle.value, bytesOf(text)).value, text.size());
    EXPECT_TRUE(dos.close(handle.value).ok());
  }
  // A failed open comes back as the error's number in angle brackets, so that a comparison of
  // contents fails with the DOS error in its message and cannot be taken for an empty file.
  std::string readThrough(std::string_view path) {
    const auto handle = dos.open(path, Access::read);
    if (!handle.ok()) {
      // Built by appending: GCC 12 sees a false overlap (-Wrestrict) in "<" + text + ">".
      std::string marker = "<";
      marker += std::to_string(int(handle.status.error));
      marker += '>';
      return marker;
    }
    std::string text;
    std::uint8_t chunk[512];
    // Reads pieces of up to 512 bytes until a read returns none, which is the end of the file. A
    // failing read ends the loop as well, and the text gathered so far is returned.
    for (;;) {
      const auto got = dos.read(handle.value, chunk);
      if (!got.ok() || got.value == 0) {
        break;
      }
      text.append(reinterpret_cast<const char*>(chunk), got.value);
    }
    EXPECT_TRUE(dos.close(handle.value).ok());
    return text;
  }
  // Any failure ends the search, so an empty list may mean no match or a bad path. Tests that must
  // tell these apart call findFirst() themselves and look at its status.
  std::vector<std::string> find(std::string_view pattern, std::uint8_t attrs = 0) {
    std::vector<std::string> found;
    FindState state;
    for (auto entry = dos.findFirst(pattern, attrs, state); entry.ok();
         entry = dos.findNext(state)) {
      found.push_back(entry.value.name);
    }
    return found;
  }

  TempDir temp;
  DosPosix dos;
};

// The host names are mixed, lower and upper case, and each is asked for in another case than its
// own at least once. Names without a directory are looked up in C:\PKT, where the run starts.
TEST_F(DosPosixTest, FilesAreFoundWhateverTheCaseOfTheirNames) {
  temp.write("c/pkt/uABC", "packet");
  temp.write("c/pkt/ftp.ext", "041\r\n");
  temp.write("c/pkt/FTPEXT.OLD", "040\r\n");
  EXPECT_EQ(readThrough("C:\\PKT\\UABC"), "packet");
  EXPECT_EQ(readThrough("uabc"), "packet");
  EXPECT_EQ(readThrough("FTP.EXT"), "041\r\n");
  EXPECT_EQ(readThrough("c:/pkt/ftpext.old"), "040\r\n");
  // The path goes down into pkt, stays there for ".", returns to the root for ".." and enters PKT
  // again, so it ends at the same file as the plain name.
  EXPECT_EQ(readThrough("\\pkt\\.\\..\\PKT\\ftp.ext"), "041\r\n");
}

TEST_F(DosPosixTest, CreatedAndRenamedFilesGetTheNameAsWrittenUpperCaseInLower) {
  writeThrough("C:\\PKT\\FTP.EXT", "042\r\n");
  writeThrough("R.BAT", "@ECHO OFF\r\n");
  writeThrough("uABC", "packet");
  // The dot that ends "uABC." stands for an empty extension and is no part of the name, so the
  // host file uABC is found. The new name has a lower case letter and therefore keeps its
  // spelling, while FTP.EXT, R.BAT and OLD become lower case.
  ASSERT_TRUE(dos.rename("uABC.", "uABC.041").ok());
  ASSERT_TRUE(dos.makeDirectory("OLD").ok());
  ASSERT_TRUE(dos.makeDirectory("\\PKT\\Mixed").ok());
  EXPECT_EQ(hostNames("c/pkt"),
            (std::vector<std::string>{"Mixed", "ftp.ext", "old", "r.bat", "uABC.041"}));
  EXPECT_EQ(temp.read("c/pkt/r.bat"), "@ECHO OFF\r\n");
}

TEST_F(DosPosixTest, CreatingAnExistingNameInAnyCaseCutsThatFile) {
  // The old text is longer than the new one, so bytes left over from a file that was not cut would
  // show in the last check.
  temp.write("c/pkt/Notes.Txt", "old contents");
  writeThrough("NOTES.TXT", "new");
  // One entry under its old spelling shows that the existing file was used; a lookup that minded
  // case would have left a second file, notes.txt, beside it.
  EXPECT_EQ(hostNames("c/pkt"), std::vector<std::string>{"Notes.Txt"});
  EXPECT_EQ(temp.read("c/pkt/Notes.Txt"), "new");
}

TEST_F(DosPosixTest, AWriteOfNothingCutsTheFileAtItsPosition) {
  temp.write("c/pkt/ftp.ext", "0123456789");
  const auto handle = dos.open("FTP.EXT", Access::readWrite);
  ASSERT_TRUE(handle.ok());
  std::uint8_t four[4];
  // Moves the handle's position to 4, and the empty write that follows cuts there: of the ten
  // digits "0123" remains.
  ASSERT_EQ(dos.read(handle.value, four).value, 4);
  EXPECT_TRUE(dos.write(handle.value, {}).ok());
  EXPECT_TRUE(dos.close(handle.value).ok());
  EXPECT_EQ(temp.read("c/pkt/ftp.ext"), "0123");
}

TEST_F(DosPosixTest, RenameRefusesATakenNameAndAnotherDrive) {
  temp.write("c/pkt/uABC", "packet");
  temp.write("c/pkt/UABC.041", "older");
  // The target is taken by UABC.041 although it is written in another case. The next line gets the
  // same refusal for the file's own name in upper case, so a rename cannot be used to change only
  // the case.
  EXPECT_EQ(dos.rename("uABC", "uabc.041").error, DosError::accessDenied);
  EXPECT_EQ(dos.rename("uABC", "UABC").error, DosError::accessDenied);
  EXPECT_EQ(dos.rename("uABC", "D:\\UABC.041").error, DosError::notSameDevice);
  EXPECT_EQ(dos.rename("missing", "other").error, DosError::fileNotFound);
  // A missing directory is reported as path not found on either side of the rename, while a
  // missing file in an existing directory is file not found.
  EXPECT_EQ(dos.rename("\\NO\\uABC", "other").error, DosError::pathNotFound);
  EXPECT_EQ(dos.rename("uABC", "\\NO\\other").error, DosError::pathNotFound);
  ASSERT_TRUE(dos.rename("uABC", "\\uABC.042").ok());  // into another directory
  EXPECT_EQ(hostNames("c"), (std::vector<std::string>{"pkt", "uABC.042"}));
}

TEST_F(DosPosixTest, MissingFilesDirectoriesAndDrivesAreToldApart) {
  struct Case {
    const char* path;
    DosError error;
  };
  temp.write("c/pkt/ftp.ext", "");
  // What matters is where the walk fails: the last part gives file not found, a part before it
  // path not found. The impossible name "a<b" shows both, alone and as a directory. A directory
  // that exists but is opened as a file gives access denied.
  const Case cases[] = {
      {"missing.txt", DosError::fileNotFound},    {"\\NODIR\\FTP.EXT", DosError::pathNotFound},
      {"FTP.EXT\\INNER", DosError::pathNotFound},  // a file on the way
      {"Q:\\FTP.EXT", DosError::invalidDrive},    {"\\PKT", DosError::accessDenied},  // a directory
      {"C:\\", DosError::accessDenied},           {"a<b", DosError::fileNotFound},
      {"a<b\\c", DosError::pathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos.open(c.path, Access::read).status.error, c.error) << c.path;
  }
  EXPECT_EQ(dos.create("\\NODIR\\NEW", 0).status.error, DosError::pathNotFound);
  EXPECT_EQ(dos.create("\\PKT", 0).status.error, DosError::accessDenied);
  // The extended error is that of the latest failed call, here the create on a directory: 5 is
  // access denied.
  EXPECT_EQ(dos.extendedError(), 5);
  EXPECT_EQ(dos.remove("missing.txt").error, DosError::fileNotFound);
  EXPECT_EQ(dos.remove("\\PKT").error, DosError::accessDenied);
  EXPECT_EQ(dos.attributes("missing.txt").status.error, DosError::fileNotFound);
  EXPECT_EQ(dos.attributes("\\PKT").value, host::attribute::directory);
}

TEST_F(DosPosixTest, AReadOnlyFileCanBeReadButNotWrittenCutOrDeleted) {
  // The read-only attribute takes effect for later opens. The handle that create returns may still
  // write, or a read-only file could never get its contents.
  const auto created = dos.create("LOCKED.TXT", host::attribute::readOnly);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(dos.write(created.value, bytesOf("kept")).value, 4);  // its own handle may write
  EXPECT_TRUE(dos.close(created.value).ok());
  EXPECT_EQ(dos.attributes("locked.txt").value, host::attribute::readOnly);
  EXPECT_EQ(readThrough("LOCKED.TXT"), "kept");
  EXPECT_EQ(dos.open("LOCKED.TXT", Access::write).status.error, DosError::accessDenied);
  EXPECT_EQ(dos.open("LOCKED.TXT", Access::readWrite).status.error, DosError::accessDenied);
  // Creating over an existing file would cut it, so the read-only attribute refuses this too; the
  // last check shows that "kept" survived all the refused calls.
  EXPECT_EQ(dos.create("LOCKED.TXT", 0).status.error, DosError::accessDenied);
  EXPECT_EQ(dos.remove("LOCKED.TXT").error, DosError::accessDenied);
  EXPECT_EQ(dos.extendedError(), 5);
  EXPECT_EQ(temp.read("c/pkt/locked.txt"), "kept");
}

// DOS reads many host errors as one; the status keeps the errno that led to it, and a refusal
// of DOS's own rules (a read-only file) has none.
TEST_F(DosPosixTest, AFailedCallKeepsTheHostsCauseBesideTheDosError) {
  ASSERT_TRUE(dos.makeDirectory("FULL").ok());
  writeThrough("FULL\\IN.TXT", "x");
  // The directory still holds IN.TXT, so the host refuses with ENOTEMPTY. DOS has access denied
  // for it, and the errno beside it tells this case from a missing permission.
  const host::DosStatus notEmpty = dos.removeDirectory("FULL");
  EXPECT_EQ(notEmpty.error, DosError::accessDenied);
  EXPECT_EQ(host::errnoOf(notEmpty), ENOTEMPTY);

  const auto created = dos.create("LOCKED.TXT", host::attribute::readOnly);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos.close(created.value).ok());
  const auto refused = dos.open("LOCKED.TXT", Access::write);
  EXPECT_EQ(refused.status.error, DosError::accessDenied);
  // The refusal comes from the DOS attribute before any host call has failed, so there is no errno
  // to keep.
  EXPECT_EQ(refused.status.cause.kind, host::HostCause::Kind::none);
}

// A file with another name is cut only through a new file beside it; when that cannot be made,
// the refusal names why (here no descriptor left), and both names keep their contents.
TEST_F(DosPosixTest, ACutRefusedForALinkedFileKeepsTheCause) {
  temp.write("c/pkt/linked.txt", "old");
  // The second name must exist before the cut: it is what makes a cut in place visible under
  // another name.
  fs::create_hard_link(temp.path() / "c/pkt/linked.txt", temp.path() / "c/pkt/other.txt");
  const auto opened = dos.open("LINKED.TXT", Access::write);
  ASSERT_TRUE(opened.ok());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<int> taken;
  // dup() returns the lowest free descriptor, so all numbers up to this one are now in use. A
  // limit of one more than it, set below, leaves no number for a new descriptor; open ones stay
  // usable.
  const int highest = ::dup(STDIN_FILENO);
  ASSERT_GE(highest, 0);
  rlimit few = saved;
  few.rlim_cur = static_cast<rlim_t>(highest) + 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  // Takes any descriptor that is still free below the limit, until dup() fails. The cut then has
  // to fail at its first attempt to open something.
  for (int fd = ::dup(STDIN_FILENO); fd >= 0; fd = ::dup(STDIN_FILENO)) {
    taken.push_back(fd);
  }
  const auto cut = dos.write(opened.value, {});
  // The descriptors and the limit are given back before the results are checked, because reading
  // the two files below needs descriptors again.
  for (const int fd : taken) {
    ::close(fd);
  }
  ::close(highest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(cut.status.error, DosError::accessDenied);
  EXPECT_EQ(host::errnoOf(cut.status), EMFILE);
  EXPECT_TRUE(dos.close(opened.value).ok());
  EXPECT_EQ(temp.read("c/pkt/linked.txt"), "old");
  EXPECT_EQ(temp.read("c/pkt/other.txt"), "old");
}

TEST_F(DosPosixTest, AFullDeviceGivesAShortWriteAndNoError) {
  // Every write to /dev/full fails for lack of space. The link can be followed because /dev is the
  // directory of drive E:.
  fs::create_symlink("/dev/full", temp.path() / "c" / "pkt" / "full.dat");
  const auto handle = dos.open("FULL.DAT", Access::write);
  ASSERT_TRUE(handle.ok());
  const auto written = dos.write(handle.value, bytesOf("0123456789"));
  EXPECT_TRUE(written.ok());
  // DOS reports a full disk by the count alone: the call succeeds with 0 of 10 bytes, so a caller
  // has to compare the count with what it asked for.
  EXPECT_EQ(written.value, 0);
  EXPECT_TRUE(dos.close(handle.value).ok());
}

TEST_F(DosPosixTest, AWriteStoppedPartWayReturnsTheBytesWritten) {
  // The largest file size the process may write stands in for a disk that fills up.
  const auto handle = dos.create("BIG.DAT", 0);
  ASSERT_TRUE(handle.ok());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // A write beyond the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write fails with an errno instead and the test can go on.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The block below has 512 bytes and the limit lets 100 through, so the count returned must be
  // 100 and not an error.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string block(512, 'x');
  const auto written = dos.write(handle.value, bytesOf(block));
  // Limit and signal handling belong to the whole process, so they are restored before the checks,
  // whose output could otherwise meet the same limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(written.value, 100);
  EXPECT_TRUE(dos.close(handle.value).ok());
}

TEST_F(DosPosixTest, FindListsOrdinaryFilesInNameOrderWithWildcards) {
  // Two of these names are no DOS names, one for its length and blanks and the other for its
  // leading dot, so no search below may show them.
  for (const char* name : {"ftp.ext", "FTPEXT.OLD", "r.bat", "uABC.041", "uABC.042", "uABC",
                           "Long file name.txt", ".hidden"}) {
    temp.write(std::string("c/pkt/") + name, "12345");
  }
  fs::create_directories(temp.path() / "c" / "pkt" / "sub");
  ASSERT_TRUE(dos.create("RO.TXT", host::attribute::readOnly).ok());

  // With no attributes asked for, the read-only RO.TXT is listed and the directory sub is not. The
  // order is by name, not the order in which the files were made.
  EXPECT_EQ(find("*.*"), (std::vector<std::string>{"FTP.EXT", "FTPEXT.OLD", "R.BAT", "RO.TXT",
                                                   "UABC", "UABC.041", "UABC.042"}));
  // The seven files above and SUB. Asking for directories adds them to the ordinary files and does
  // not replace those.
  EXPECT_EQ(find("*.*", host::attribute::directory).size(), 8u);
  EXPECT_EQ(find("u*.0??"), (std::vector<std::string>{"UABC.041", "UABC.042"}));
  // A pattern without a dot has an empty extension and so matches names that have none: UABC, but
  // not UABC.041.
  EXPECT_EQ(find("*"), (std::vector<std::string>{"UABC"}));
  EXPECT_EQ(find("C:\\PKT\\R.BAT"), std::vector<std::string>{"R.BAT"});
  // Naming a directory exactly does not show it either, unless the directory attribute is asked
  // for.
  EXPECT_EQ(find("SUB"), std::vector<std::string>{});
  EXPECT_EQ(find("SUB", host::attribute::directory), std::vector<std::string>{"SUB"});

  FindState state;
  const auto readOnly = dos.findFirst("RO.*", 0, state);
  ASSERT_TRUE(readOnly.ok());
  EXPECT_EQ(readOnly.value.attributes, host::attribute::readOnly);
  EXPECT_EQ(dos.findNext(state).status.error, DosError::noMoreFiles);
  // A finished search stays finished, so asking once more gives the same answer and does not start
  // again. The same state then serves new searches, since findFirst() sets it up anew.
  EXPECT_EQ(dos.findNext(state).status.error, DosError::noMoreFiles);

  const auto sized = dos.findFirst("R.BAT", 0, state);
  EXPECT_EQ(sized.value.size, 5u);
  // A pattern that matches nothing is "no more files" already at the first call, whereas a missing
  // directory is "path not found".
  EXPECT_EQ(dos.findFirst("*.XYZ", 0, state).status.error, DosError::noMoreFiles);
  EXPECT_EQ(dos.findFirst("\\NODIR\\*.*", 0, state).status.error, DosError::pathNotFound);
}

TEST_F(DosPosixTest, DeletingWhatFindFindsWorksForMixedCaseNames) {
  for (const char* name : {"uABC.041", "Ab.Txt", "x.txt", "keep.dat"}) {
    temp.write(std::string("c/pkt/") + name, "");
  }
  FindState state;
  // Files are deleted while the search is still running, so findNext() must neither skip nor
  // repeat names as the directory shrinks. The search returns AB.TXT for the host file Ab.Txt, and
  // the remove has to find the file again by that upper case name.
  for (auto entry = dos.findFirst("*.TXT", 0, state); entry.ok(); entry = dos.findNext(state)) {
    EXPECT_TRUE(dos.remove("C:\\PKT\\" + entry.value.name).ok()) << entry.value.name;
  }
  EXPECT_EQ(hostNames("c/pkt"), (std::vector<std::string>{"keep.dat", "uABC.041"}));
}

TEST_F(DosPosixTest, DirectoriesChangePerDriveAndNeverClimbAboveTheRoot) {
  EXPECT_EQ(dos.currentDrive(), driveC);
  // The current directory is given without drive letter and leading backslash, so the root is an
  // empty string, as the checks further down expect.
  EXPECT_EQ(dos.currentDirectory(0).value, "PKT");
  fs::create_directories(temp.path() / "c" / "pkt" / "In");
  fs::create_directories(temp.path() / "d" / "work");
  // The directory is called In on the host and asked for as "in"; DOS reports it in upper case as
  // PKT\IN.
  ASSERT_TRUE(dos.changeDirectory("in").ok());
  EXPECT_EQ(dos.currentDirectory(driveC + 1).value, "PKT\\IN");
  // Four steps up from a depth of two: the surplus ones stay at the root instead of failing or
  // reaching the host directory above it.
  ASSERT_TRUE(dos.changeDirectory("..\\..\\..\\..").ok());
  EXPECT_EQ(dos.currentDirectory(0).value, "");
  ASSERT_TRUE(dos.changeDirectory("D:WORK").ok());  // another drive's directory only
  EXPECT_EQ(dos.currentDrive(), driveC);
  EXPECT_EQ(dos.currentDirectory(driveD + 1).value, "WORK");

  EXPECT_EQ(dos.changeDirectory("\\NOWHERE").error, DosError::pathNotFound);
  // The first parts of this path exist and the last does not. A change that fails part way must
  // leave the directory as it was, which the check for the root below confirms.
  EXPECT_EQ(dos.changeDirectory("..\\PKT\\..\\NOWHERE").error, DosError::pathNotFound);
  EXPECT_EQ(dos.changeDirectory("Q:\\").error, DosError::invalidDrive);
  EXPECT_EQ(dos.currentDirectory(0).value, "");

  temp.write("d/work/a.txt", "on d");
  ASSERT_TRUE(dos.selectDrive(driveD).ok());
  EXPECT_EQ(readThrough("A.TXT"), "on d");
  // From D:\WORK the second ".." is already one too many and stays at the root of D:, from where
  // WORK is entered again.
  EXPECT_EQ(readThrough("..\\..\\WORK\\A.TXT"), "on d");
  // Number 0 is A:, which has no directory in this set-up. For currentDirectory() the same drive
  // is 1, since 0 stands for the current drive there. The failed selection leaves D: current.
  EXPECT_EQ(dos.selectDrive(0).error, DosError::invalidDrive);
  EXPECT_EQ(dos.currentDirectory(1).status.error, DosError::invalidDrive);
  EXPECT_EQ(dos.currentDrive(), driveD);
}

// Links from one drive to another are links within the drives, whichever way they are written
// and however many hops they take; the walk that follows them climbs above a drive's directory
// only on its way into another.
TEST_F(DosPosixTest, LinksBetweenDrivesWork) {
  temp.write("d/kept.txt", "041\r\n");
  fs::create_directories(temp.path() / "d" / "deeper");
  struct Case {
    const char* name;
    fs::path target;
  };
  // The order counts: the last link points at absolute.txt, which the first pass of the loop
  // makes, so it takes two hops to reach the file on D:.
  const Case cases[] = {{"ABSOLUTE.TXT", temp.path() / "d" / "kept.txt"},
                        {"RELATIVE.TXT", "../../d/kept.txt"},
                        {"HOPS.TXT", "../../d/deeper/../kept.txt"},
                        {"TWICE.TXT", "absolute.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The link is made in lower case and read by its upper case name, so the lookup without regard
    // to case is needed for links too.
    fs::create_symlink(c.target, temp.path() / "c" / "pkt" / lowerCase(c.name));
    EXPECT_EQ(readThrough(c.name), "041\r\n");
  }
  // Creating over a link cuts the file it leads to and leaves the link in place, so the new text
  // has to appear in d/kept.txt after two hops.
  writeThrough("TWICE.TXT", "042\r\n");
  EXPECT_EQ(temp.read("d/kept.txt"), "042\r\n");
  fs::create_directory_symlink(temp.path() / "d" / "deeper", temp.path() / "c" / "pkt" / "away");
  writeThrough("AWAY\\MADE.TXT", "made");
  EXPECT_EQ(temp.read("d/deeper/made.txt"), "made");
  // Both names lie in the linked directory, so the rename stays within one directory on D:
  // although the paths are written for C:. After the remove, that directory must be empty.
  EXPECT_TRUE(dos.rename("AWAY\\MADE.TXT", "AWAY\\MOVED.TXT").ok());
  EXPECT_TRUE(dos.remove("AWAY\\MOVED.TXT").ok());
  EXPECT_EQ(hostNames("d/deeper"), std::vector<std::string>{});
}

TEST_F(DosPosixTest, TheSystemDriveIsReadOnly) {
  EXPECT_EQ(readThrough("Z:\\COMMAND.COM"), "#!/bin/sh\n");
  EXPECT_EQ(dos.create("Z:\\NEW.TXT", 0).status.error, DosError::accessDenied);
  EXPECT_EQ(dos.open("Z:\\COMMAND.COM", Access::write).status.error, DosError::accessDenied);
  EXPECT_EQ(dos.remove("Z:\\COMMAND.COM").error, DosError::accessDenied);
  EXPECT_EQ(dos.makeDirectory("Z:\\DIR").error, DosError::accessDenied);
  // The host directory still holds its one file, so the refused create and makeDirectory left
  // nothing behind.
  EXPECT_EQ(hostNames("z"), std::vector<std::string>{"command.com"});
}

TEST_F(DosPosixTest, HandlesAreCheckedForTheirAccess) {
  temp.write("c/pkt/a.txt", "abc");
  const auto reading = dos.open("A.TXT", Access::read);
  ASSERT_TRUE(reading.ok());
  EXPECT_GT(reading.value, host::standardError);
  EXPECT_EQ(dos.write(reading.value, bytesOf("x")).status.error, DosError::accessDenied);
  EXPECT_TRUE(dos.close(reading.value).ok());
  // A second close finds no open handle and says so, as does a read of the closed handle. That
  // read is the latest failure, hence extended error 6 below.
  EXPECT_EQ(dos.close(reading.value).error, DosError::invalidHandle);
  std::uint8_t byte[1];
  EXPECT_EQ(dos.read(reading.value, byte).status.error, DosError::invalidHandle);
  EXPECT_EQ(dos.extendedError(), 6);

  const auto writing = dos.open("A.TXT", Access::write);
  ASSERT_TRUE(writing.ok());
  EXPECT_EQ(dos.read(writing.value, byte).status.error, DosError::accessDenied);
  EXPECT_TRUE(dos.close(writing.value).ok());
  // The cast makes an access value that is none of the named ones. It is refused as such, although
  // the file exists and could be opened.
  EXPECT_EQ(dos.open("A.TXT", static_cast<Access>(3)).status.error, DosError::invalidAccess);
}

// The look before the run reads a file's first bytes and leaves it at its start, for the run's
// own read: a plain file (read where it is) and a device (read, then sought back) alike.
TEST_F(DosPosixTest, AReadFromTheStartLeavesTheFileAtItsStart) {
  temp.write("c/pkt/a.cfg", "C:\r\n\\PKT\r\n");
  fs::create_symlink("/dev/zero", temp.path() / "c" / "pkt" / "zero.dev");
  // Both are opened through C:\PKT; the second is a link into /dev, which is allowed because E:
  // lies there.
  for (const std::string name : {"A.CFG", "ZERO.DEV"}) {
    SCOPED_TRACE(name);
    const auto file = dos.open(name, Access::read);
    ASSERT_TRUE(file.ok());
    std::array<std::uint8_t, 3> first{};
    const auto peeked = dos.readFromStart(file.value, first);
    ASSERT_TRUE(peeked.ok());
    EXPECT_EQ(peeked.value, 3);
    std::array<std::uint8_t, 3> again{};
    const auto read = dos.read(file.value, again);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(again, first);
    // Seeking by 0 from the current position tells where the handle stands. Had the first look
    // moved the plain file, this would be 6 and not 3. /dev/zero keeps no position and answers 0.
    EXPECT_EQ(dos.seek(file.value, 0, host::SeekOrigin::current).value, name == "A.CFG" ? 3U : 0U);
    EXPECT_TRUE(dos.close(file.value).ok());
  }
  EXPECT_EQ(dos.readFromStart(999, std::span<std::uint8_t>()).status.error,
            DosError::invalidHandle);
}

// isConsole() asks fewer questions; its answer is the console bits' for every kind of handle.
TEST_F(DosPosixTest, DeviceInformationTellsConsoleFileAndOtherDevice) {
  temp.write("c/pkt/a.txt", "abc");
  const auto file = dos.open("A.TXT", Access::read);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(dos.deviceInformation(file.value).value & host::device::isDevice, 0);
  EXPECT_FALSE(dos.isConsole(file.value));
  EXPECT_TRUE(dos.close(file.value).ok());

  fs::create_symlink("/dev/null", temp.path() / "c" / "pkt" / "null.dev");
  const auto null = dos.open("NULL.DEV", Access::read);
  ASSERT_TRUE(null.ok());
  // The whole value is compared, so a device that is no terminal has the device bit and neither
  // console bit.
  EXPECT_EQ(dos.deviceInformation(null.value).value, host::device::isDevice);
  EXPECT_FALSE(dos.isConsole(null.value));
  EXPECT_TRUE(dos.close(null.value).ok());

  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The entry in /proc/self/fd is a link to the terminal's own path under /dev. Linking to that
  // path gives the pseudo-terminal a DOS name that can be opened like a file.
  fs::create_symlink(fs::read_symlink("/proc/self/fd/" + std::to_string(slave)),
                     temp.path() / "c" / "pkt" / "tty.dev");
  const auto console = dos.open("TTY.DEV", Access::readWrite);
  ASSERT_TRUE(console.ok());
  EXPECT_EQ(dos.deviceInformation(console.value).value,
            host::device::isDevice | host::device::consoleInput | host::device::consoleOutput);
  EXPECT_TRUE(dos.isConsole(console.value));
  EXPECT_TRUE(dos.close(console.value).ok());
  ::close(slave);
  ::close(master);

  EXPECT_EQ(dos.deviceInformation(999).status.error, DosError::invalidHandle);
  EXPECT_FALSE(dos.isConsole(999));
}

TEST_F(DosPosixTest, TheEnvironmentGetsADefaultComspecOnlyWhenItHasNone) {
  const char* saved = std::getenv("COMSPEC");
  // Copied before the first change, because the pointer from getenv() may no longer be valid once
  // the variable is set or removed. An empty string cannot tell unset from empty, so the pointer
  // is still compared with null at the end.
  const std::string savedValue = saved != nullptr ? saved : "";
  unsetenv("COMSPEC");
  // Host variable names are case sensitive, so this entry does not count as a COMSPEC and must not
  // keep the default from being added.
  setenv("comspec", "lower case is another name", 1);
  auto entries = dos.environment();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back(), "COMSPEC=Z:\\COMMAND.COM");
  EXPECT_NE(std::find(entries.begin(), entries.end(), "comspec=lower case is another name"),
            entries.end());

  // Asked again, the kept entries: the default COMSPEC once, not once more at each ask.
  EXPECT_EQ(dos.environment(), entries);

  // The environment is the process's when a Dos first asks: a Dos opened after a change sees it.
  setenv("COMSPEC", "C:\\OTHER.COM", 1);
  // Opened after the change, so it reads the new environment. COMSPEC is set now, and the count of
  // one shows that no default was added beside it.
  DosPosix later(makeDrives());
  entries = later.environment();
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const std::string& e) { return e.starts_with("COMSPEC="); }),
            1);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "COMSPEC=C:\\OTHER.COM"), entries.end());
  unsetenv("comspec");
  if (saved != nullptr) {
    setenv("COMSPEC", savedValue.c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

TEST_F(DosPosixTest, FixedAnswersAndTheStoredBreakSetting) {
  EXPECT_EQ(dos.version().major, 5);
  EXPECT_EQ(dos.version().minor, 0);
  EXPECT_FALSE(dos.breakChecking());
  dos.setBreakChecking(true);
  EXPECT_TRUE(dos.breakChecking());
}

TEST_F(DosPosixTest, DirectConsoleOutputWritesEveryByteToStandardOutput) {
  // Text still in the stdio buffer would otherwise be written into the file once descriptor 1
  // points there.
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int file = ::open(host("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  dup2(file, STDOUT_FILENO);
  // The length is given so that the zero byte in the middle is kept: 13 bytes up to the line end,
  // the zero, 3 for "end" and the literal's closing zero make 18. The check below compares the
  // same 18 bytes.
  dos.directConsoleOutput(std::string("Hit any key\r\n\0end", 18));
  // Standard output is put back before the check, so that a failure message reaches the real
  // output and not the file.
  dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(temp.read("out.txt"), std::string("Hit any key\r\n\0end", 18));
}

TEST_F(DosPosixTest, ExecuteRunsTheHostFileOfTheProgram) {
  // Needed before execute(): the fixture builds DosPosix from the drives alone, and this gives it
  // the means to start host programs.
  dos.startProgramsWith(host::hostPrograms());
  // The script writes its first argument into a file beside itself. The quoted $1 shows that the
  // tail "/C hello" arrives as one argument, and $0 that the program was started by a path which
  // leads to its directory.
  temp.write("c/pkt/run.com", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/ran.txt\"\n");
  fs::permissions(temp.path() / "c" / "pkt" / "run.com", fs::perms::owner_all);
  ASSERT_TRUE(dos.execute("C:\\PKT\\RUN.COM", "/C hello").ok());
  EXPECT_EQ(temp.read("c/pkt/ran.txt"), "/C hello\n");
  EXPECT_EQ(dos.execute("NONE.COM", "").error, DosError::fileNotFound);
  EXPECT_EQ(dos.execute("\\NODIR\\RUN.COM", "").error, DosError::pathNotFound);
  // A directory with a program's name is found but cannot be run, so the answer is access denied
  // and not file not found.
  fs::create_directories(temp.path() / "c" / "pkt" / "dir.com");
  EXPECT_EQ(dos.execute("DIR.COM", "").error, DosError::accessDenied);
}

TEST_F(DosPosixTest, AnotherProcessCreatingAFileIsSeen) {
  temp.write("c/pkt/other", "");
  // Puts the directory's time far into the past. An index read from a directory changed just now
  // would count as racy and could be read again for that reason alone, which would spoil the exact
  // count at the end.
  const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, host("c/pkt").c_str(), old, 0), 0);
  EXPECT_EQ(dos.open("UABC.041", Access::read).status.error, DosError::fileNotFound);
  const std::uint64_t scans = dos.directoryScans();

  // A real second process makes the file, so nothing tells this DosPosix about it; it can notice
  // the change only from the directory itself.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(host("c/pkt/uABC.041").c_str(), O_WRONLY | O_CREAT, 0644);
    // _exit() ends the child without running exit handlers or flushing the stdio buffers copied
    // from the parent, so the test's own output does not appear twice.
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(readThrough("UABC.041"), "");
  // The file made by the child changed the directory, so the index is read once more. Open and
  // lookup together must not need a second reading.
  EXPECT_EQ(dos.directoryScans(), scans + 1);
}

}  // namespace

namespace {

TEST_F(DosPosixTest, BlanksEndingANamePartOrExtensionArePadding) {
  fs::create_directories(temp.path() / "c" / "pkt" / "in");
  temp.write("c/pkt/ftp.ext", "041\r\n");
  EXPECT_TRUE(dos.changeDirectory("\\PKT \\IN  ").ok());
  EXPECT_EQ(dos.currentDirectory(0).value, "PKT\\IN");
  const auto opened = dos.open("C:\\PKT  \\FTP .EXT ", Access::read);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(dos.close(opened.value).ok());
  // The name is relative to PKT\IN, the directory entered above, so the file has to appear there,
  // as new.tx with both blanks gone.
  const auto created = dos.create("NEW .TX ", host::attribute::normal);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos.close(created.value).ok());
  EXPECT_EQ(hostNames("c/pkt/in"), std::vector<std::string>{"new.tx"});
  // A blank inside a name is no padding.
  EXPECT_FALSE(dos.create("A B", host::attribute::normal).ok());
}

TEST_F(DosPosixTest, DevicesAreInEveryDirectoryAndNeverFiles) {
  fs::create_directories(temp.path() / "c" / "pkt" / "sub");
  temp.write("c/pkt/nul", "a host file of a device's name");
  // The part before the dot decides, in any case and in any directory: nul.txt and COM1.X are
  // devices as well.
  for (const char* name : {"NUL", "sub\\nul.txt", "Aux", "COM1.X"}) {
    const auto created = dos.create(name, host::attribute::normal);
    ASSERT_TRUE(created.ok()) << name;
    // The device takes all four bytes and keeps none, so the read that follows gives 0, the end of
    // the file.
    EXPECT_EQ(dos.write(created.value, bytesOf("gone")).value, 4U) << name;
    std::uint8_t byte = 0;
    EXPECT_EQ(dos.read(created.value, std::span(&byte, 1)).value, 0U) << name;
    EXPECT_TRUE(dos.close(created.value).ok());
  }
  EXPECT_EQ(hostNames("c/pkt/sub"), std::vector<std::string>{});
  EXPECT_EQ(temp.read("c/pkt/nul"), "a host file of a device's name");
  // "dir\NUL" is there exactly when the directory is: the usual test for a directory.
  FindState search;
  EXPECT_TRUE(dos.findFirst("sub\\NUL", host::attribute::normal, search).ok());
  EXPECT_TRUE(dos.attributes("sub\\nul").ok());
  EXPECT_EQ(dos.findFirst("none\\NUL", host::attribute::normal, search).status.error,
            DosError::pathNotFound);
  // Wildcards never show a device, nor a host file of a device's name.
  EXPECT_EQ(dos.findFirst("N*", host::attribute::normal, search).status.error,
            DosError::noMoreFiles);
  EXPECT_EQ(dos.remove("nul").error, DosError::accessDenied);
  EXPECT_EQ(dos.rename("nul", "x").error, DosError::accessDenied);
  EXPECT_FALSE(dos.changeDirectory("nul").ok());
}

TEST_F(DosPosixTest, TemporaryFilesSeekAndForcedStandardHandles) {
  const auto temporary = dos.createTemporary();
  ASSERT_TRUE(temporary.ok());
  EXPECT_EQ(dos.write(temporary.value, bytesOf("piped")).value, 5U);
  EXPECT_EQ(dos.seek(temporary.value, 0, host::SeekOrigin::start).value, 0U);
  std::uint8_t back[8] = {};
  EXPECT_EQ(dos.read(temporary.value, back).value, 5U);
  // A seek to the end returns the size, here the 5 bytes of "piped", and leaves the position there
  // for the write through standard output below.
  EXPECT_EQ(dos.seek(temporary.value, 0, host::SeekOrigin::end).value, 5U);

  // Standard output on the temporary file for a while, then back, as a redirection does.
  const auto saved = dos.duplicateHandle(host::standardOutput);
  ASSERT_TRUE(saved.ok());
  ASSERT_TRUE(dos.forceDuplicateHandle(temporary.value, host::standardOutput).ok());
  // Writes to the host's descriptor directly, without DOS, to show that the redirection holds for
  // the process itself and so for what it starts or calls.
  EXPECT_EQ(::write(STDOUT_FILENO, "!", 1), 1);
  ASSERT_TRUE(dos.forceDuplicateHandle(saved.value, host::standardOutput).ok());
  EXPECT_TRUE(dos.close(saved.value).ok());
  // The "!" went in after the five bytes, because the copy shares the position of the temporary
  // handle: 5 + 1 = 6.
  EXPECT_EQ(dos.seek(temporary.value, 0, host::SeekOrigin::end).value, 6U);
  EXPECT_EQ(dos.forceDuplicateHandle(temporary.value, 7).error, DosError::invalidHandle);
  EXPECT_TRUE(dos.close(temporary.value).ok());
}

}  // namespace

// The check of a set-up asks whether the run's files could be written and where they lie,
// and must agree with what a write would meet, without making, cutting or changing anything.
TEST_F(DosPosixTest, MayWriteAnswersAsAWriteWouldWithoutChangingAnything) {
  temp.write("c/pkt/ftp.ext", "041\r\n");
  temp.write("c/pkt/locked.txt", "x");
  fs::permissions(temp.path() / "c/pkt/locked.txt", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directories(temp.path() / "c/pkt/sub");
  fs::create_directories(temp.path() / "outside");
  temp.write("outside/victim.txt", "precious");
  // The directory outside lies beside c, d and z and belongs to no drive, so these two links lead
  // out of the drives, while the third one leads to D:.
  fs::create_symlink(temp.path() / "outside/victim.txt", temp.path() / "c/pkt/out.txt");
  fs::create_symlink(temp.path() / "outside", temp.path() / "c/pkt/away");
  fs::create_symlink(temp.path() / "d", temp.path() / "c/pkt/within");

  struct Case {
    std::string path;
    DosError expected;
  };
  const std::vector<Case> cases{
      {"ftp.ext", DosError::none},                  // an existing file
      {"FTPEXT.OLD", DosError::none},               // a new one in a writable directory
      {"D:\\NEW.TXT", DosError::none},              // another drive
      {"NUL", DosError::none},                      // a device takes everything
      {"WITHIN\\NEW.TXT", DosError::none},          // through a link within the drives
      {"locked.txt", DosError::accessDenied},       // read-only
      {"SUB", DosError::accessDenied},              // a directory
      {"OUT.TXT", DosError::accessDenied},          // a link that leads outside the drives
      {"AWAY\\NEW.TXT", DosError::accessDenied},    // a directory outside the drives
      {"Z:\\COMMAND.COM", DosError::accessDenied},  // the system drive
      {"Z:\\NEW.TXT", DosError::accessDenied},
      {"NOPE\\NEW.TXT", DosError::pathNotFound},
      {"Q:\\NEW.TXT", DosError::invalidDrive},
  };
  const auto before = hostNames("c/pkt");
  for (const Case& c : cases) {
    EXPECT_EQ(dos.mayWrite(c.path).error, c.expected) << c.path;
  }
  EXPECT_EQ(hostNames("c/pkt"), before);
  // Checked before the loop below, whose create does cut ftp.ext. At this point the contents show
  // that asking alone changed nothing.
  EXPECT_EQ(readThrough("ftp.ext"), "041\r\n");
  // And a write agrees: what may be written can be made, what may not cannot.
  for (const Case& c : cases) {
    // A successful create really makes or cuts the file, so this loop has to come after the checks
    // that nothing was changed.
    const auto made = dos.create(c.path, host::attribute::normal);
    EXPECT_EQ(made.ok(), c.expected == DosError::none) << c.path;
    if (made.ok()) {
      EXPECT_TRUE(dos.close(made.value).ok());
    }
  }
  EXPECT_EQ(temp.read("outside/victim.txt"), "precious");

  // Whether the directory may be written decides for new files and replaced ones alike (a
  // counter is written beside itself and renamed over); root may write anywhere.
  if (::geteuid() != 0) {
    // The directory can still be read and entered but takes no new entries. Its rights are given
    // back below, so that the clean-up can remove what it holds.
    fs::permissions(temp.path() / "c/pkt", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(dos.mayWrite("FTPEXT.OLD").error, DosError::accessDenied);
    EXPECT_EQ(dos.mayWrite("ftp.ext").error, DosError::accessDenied);
    fs::permissions(temp.path() / "c/pkt", fs::perms::owner_all);
  }
}

TEST_F(DosPosixTest, HostPathNamesTheFileAsItIsOrAsItWouldBeMade) {
  temp.write("c/pkt/uAbC", "packet");
  // An existing file is named in its own spelling. For the two after it, which do not exist, the
  // path is what a create would use: mixed case as written, upper case in lower.
  EXPECT_EQ(dos.hostPath("UABC").value, host("c/pkt/uAbC"));
  EXPECT_EQ(dos.hostPath("uABC.041").value, host("c/pkt/uABC.041"));
  EXPECT_EQ(dos.hostPath("FTPEXT.OLD").value, host("c/pkt/ftpext.old"));
  EXPECT_EQ(dos.hostPath("C:\\NOPE\\X").status.error, DosError::pathNotFound);
  EXPECT_EQ(dos.hostDirectory("C:\\PKT").value, host("c/pkt"));
}

// The look at the configuration before the run keeps its handle for the run's own open of the
// same DOS name, however that is spelt; any other open first closes it, so nothing leaks.
TEST_F(DosPosixTest, AHandleKeptForTheNextOpenServesThatOpenAlone) {
  temp.write("c/pkt/brixsel.cfg", "C:\r\n\\PKT\r\nABC\r\n");
  // Does what the look before the run does: opens the file, reads its first 3 bytes, seeks back to
  // the start and gives the handle over. The seek matters, since the next open gets this very
  // handle with its position.
  const auto keepLooked = [&] {
    const auto looked = dos.open("BRIXSEL.CFG", Access::read);
    EXPECT_TRUE(looked.ok());
    std::uint8_t first[3];
    EXPECT_EQ(dos.read(looked.value, first).value, 3u);
    EXPECT_TRUE(dos.seek(looked.value, 0, host::SeekOrigin::start).ok());
    dos.keepForNextOpen("BRIXSEL.CFG", looked.value);
    return looked.value;
  };

  const host::Handle kept = keepLooked();
  const auto again = dos.open("c:\\pkt\\brixsel.cfg", Access::read);
  ASSERT_TRUE(again.ok());
  // The same handle in spite of the other spelling: the name is compared as a full DOS path,
  // without regard to case. Reading the whole text through it shows that it stood at the start.
  EXPECT_EQ(again.value, kept);
  std::uint8_t whole[64];
  const auto got = dos.read(again.value, whole);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole), got.value), "C:\r\n\\PKT\r\nABC\r\n");
  EXPECT_TRUE(dos.close(again.value).ok());
  // Kept for one open only: the next is an open of its own.
  EXPECT_EQ(readThrough("BRIXSEL.CFG"), "C:\r\n\\PKT\r\nABC\r\n");

  struct OtherOpen {
    const char* path;
    Access access;
  };
  temp.write("c/pkt/ftp.ext", "041\r\n");
  // Each open differs from the kept one in one respect: the name, the access or the drive. The
  // last one finds no file, and even a failed open has to close the kept handle.
  for (const OtherOpen other :
       {OtherOpen{"FTP.EXT", Access::read}, OtherOpen{"BRIXSEL.CFG", Access::write},
        OtherOpen{"D:\\BRIXSEL.CFG", Access::read}}) {
    const host::Handle unused = keepLooked();
    const auto opened = dos.open(other.path, other.access);
    if (opened.ok()) {
      // An open of its own, for what it asked: the kept handle could only read.
      if (other.access == Access::write) {
        // The same 15 bytes are written back (4 for the drive line, 6 for the path and 5 for the
        // last line), so the contents check at the end of the loop holds in each pass.
        EXPECT_EQ(dos.write(opened.value, bytesOf("C:\r\n\\PKT\r\nABC\r\n")).value, 15u);
      }
      EXPECT_TRUE(dos.close(opened.value).ok());
    }
    // The new open may have been given the same number, so its handle is closed first. If the
    // number is then still valid, the kept handle was left open.
    EXPECT_EQ(dos.close(unused).error, DosError::invalidHandle) << other.path << " left it open";
    EXPECT_EQ(readThrough("BRIXSEL.CFG"), "C:\r\n\\PKT\r\nABC\r\n");
  }
}

// What a search finds carries each file's own time stamp, packed in local time only when a
// listing asks; an entry with none (DIR's "." and "..") packs as 0.
TEST_F(DosPosixTest, FoundEntriesPackTheirOwnTimeStampsInLocalTime) {
  temp.write("c/pkt/old.txt", "");
  temp.write("c/pkt/new.txt", "");
  const time_t oldTime = 1'000'000'000;  // 2001
  const time_t newTime = 1'700'000'000;  // 2023
  for (const auto& [name, when] :
       {std::pair{"c/pkt/old.txt", oldTime}, {"c/pkt/new.txt", newTime}}) {
    // The first entry is the access time and the second the time of last change; both are set
    // alike.
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, host(name).c_str(), times, 0), 0);
  }
  const auto packedLocally = [](time_t when) {
    // The expected value is worked out in the zone the test runs in, so no zone has to be fixed.
    // The tm structure counts years from 1900 and months from 0, hence the two additions.
    struct tm local {};
    EXPECT_NE(localtime_r(&when, &local), nullptr);
    return host::packDosTimestamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                  local.tm_hour, local.tm_min, local.tm_sec);
  };
  FindState state;
  const auto first = dos.findFirst("*.TXT", 0, state);
  ASSERT_TRUE(first.ok());
  // The search goes by name, so NEW.TXT comes first although old.txt was made first and has the
  // earlier time.
  EXPECT_EQ(first.value.name, "NEW.TXT");
  EXPECT_EQ(first.value.written.packed(), packedLocally(newTime));
  const auto second = dos.findNext(state);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value.written.packed(), packedLocally(oldTime));
  // A search for the exact name has to carry the same time as one with wildcards.
  EXPECT_EQ(dos.findFirst("OLD.TXT", 0, state).value.written.packed(), packedLocally(oldTime));
  EXPECT_EQ(host::WrittenTime().packed(), (std::pair<std::uint16_t, std::uint16_t>{0, 0}));
}
