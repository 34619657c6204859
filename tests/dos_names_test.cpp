#include "host/dos/dos_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/posix/beneath.h"
#include "host/dos/posix/directory_index.h"
#include "support/temp_dir.h"

namespace {

namespace names = host::dos_names;
using testing_support::TempDir;

TEST(DosNames, ValidNamesAreEightThreeWithDosCharacters) {
  struct Case {
    const char* name;
    bool valid;
  };
  // Bytes above 127 are allowed, so the UTF-8 pair in the seventh entry counts as two ordinary
  // characters. A final dot makes a host name invalid, although parseComponent accepts one in a
  // name that a program passes.
  const Case cases[] = {
      {"FTP.EXT", true},     {"ftp.ext", true},      {"uABC", true},
      {"uABC.041", true},    {"12345678.123", true}, {"~$A!#%&.{}", true},
      {"caf\xc3\xa9", true}, {"u12345678", false},   {"ABC.DEFG", false},
      {".profile", false},   {"a.b.c", false},       {"abc.", false},
      {"", false},           {".", false},           {"..", false},
      {"My File", false},    {"a+b", false},         {"a,b", false},
      {"a[1]", false},       {"A=B", false},         {"x\x01", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names::isValidName(c.name), c.valid) << c.name;
  }
}

TEST(DosNames, ComponentsAreCutAsDosCutsThem) {
  const auto plain = names::parseComponent("uABC.");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->written, "uABC");
  EXPECT_EQ(plain->upper, "UABC");

  // Overlong parts are cut, not refused: eight characters of the name and three of the extension
  // remain. The written form keeps its case for creating files, the upper form serves for
  // comparing.
  const auto longName = names::parseComponent("verylongname.text");
  ASSERT_TRUE(longName);
  EXPECT_EQ(longName->written, "verylong.tex");
  EXPECT_EQ(longName->upper, "VERYLONG.TEX");

  EXPECT_FALSE(names::parseComponent(""));
  EXPECT_FALSE(names::parseComponent(".ext"));
  EXPECT_FALSE(names::parseComponent("a.b.c"));
  EXPECT_FALSE(names::parseComponent("a<b"));
  EXPECT_FALSE(names::parseComponent("*.*"));
  // The second argument admits wildcards; without it the same characters make the component
  // invalid, as *.* just above shows.
  const auto pattern = names::parseComponent("u*.0??", true);
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->upper, "U*.0??");
}

TEST(DosNames, UpperCaseNamesAreCreatedInLowerCase) {
  // A name goes to lower case only if it holds no lower-case letter already. One such letter, as
  // in uABC.041, keeps the whole spelling.
  EXPECT_EQ(names::creationName("FTP.EXT"), "ftp.ext");
  EXPECT_EQ(names::creationName("R.BAT"), "r.bat");
  EXPECT_EQ(names::creationName("uABC.041"), "uABC.041");
  EXPECT_EQ(names::creationName("Readme"), "Readme");
  EXPECT_EQ(names::creationName("123.456"), "123.456");
}

TEST(DosNames, PatternsMatchByNameAndExtensionFields) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // Name and extension are matched apart. A pattern without an extension matches only names
  // without one, a question mark also matches a place past the end (A? takes A), and what follows
  // a star within a field is ignored, so A*Z.TXT takes ABC.TXT.
  const Case cases[] = {
      {"*.*", "FTP.EXT", true},
      {"*.*", "UABC", true},
      {"*", "UABC", true},
      {"*", "FTP.EXT", false},
      {"U*.0??", "UABC.041", true},
      {"U*.0??", "UABC.141", false},
      {"A?", "A", true},
      {"A?", "AB", true},
      {"A?", "ABC", false},
      {"*.", "UABC", true},
      {"R.BAT", "R.BAT", true},
      {"R.BAT", "R.BA", false},
      {"A*Z.TXT", "ABC.TXT", true},
      {"????????.???", "U1234567.8", true},
      {"*.EXT", "FTP.EXT", true},
      {"FTP.*", "FTPEXT.OLD", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names::matchesPattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

void touch(const std::filesystem::path& path);
void foreignChange(const std::filesystem::path& directory,
                   const std::function<void(const std::filesystem::path&)>& change);

class DirectoryIndexTest : public ::testing::Test {
 protected:
  // Puts the directory's time well in the past, so that no index of it counts as racy.
  void ageDirectory() const {
    const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir().c_str(), times, 0), 0);
  }
  [[nodiscard]] std::string dir() const { return root; }
  static names::Component name(const char* text) { return *names::parseComponent(text); }

  TempDir temp;
  std::string root = std::filesystem::canonical(temp.path()).string();
  host::Beneath beneath{{{root, true}}};
  host::DirectoryIndex index{beneath};
};

TEST_F(DirectoryIndexTest, ExactSpellingsAreFoundWithoutReadingTheDirectory) {
  temp.write("ftp.ext", "");
  temp.write("FTPEXT.OLD", "");
  ageDirectory();
  // The all-lower and all-upper spellings can be tried directly on the host, hence no scan for
  // either file.
  EXPECT_EQ(index.find(dir(), name("FTP.EXT")), "ftp.ext");
  EXPECT_EQ(index.find(dir(), name("ftpext.old")), "FTPEXT.OLD");
  EXPECT_EQ(index.scans(), 0u);
}

TEST_F(DirectoryIndexTest, MixedCaseAndAbsenceNeedOneReadingOfTheDirectory) {
  temp.write("uABC.041", "");
  ageDirectory();
  // The first lookup reads the directory; the second and the proof of absence are answered from
  // that reading.
  EXPECT_EQ(index.find(dir(), name("UABC.041")), "uABC.041");
  EXPECT_EQ(index.find(dir(), name("uabc.041")), "uABC.041");
  EXPECT_EQ(index.find(dir(), name("UABC.042")), std::nullopt);
  EXPECT_EQ(index.scans(), 1u);
}

TEST_F(DirectoryIndexTest, NamesThatAreNoDosNamesAreNotSeen) {
  temp.write("Long file name.txt", "");
  temp.write(".profile", "");
  temp.write("abc.defg", "");
  temp.write("u12345678", "");
  int seen = 0;
  index.forEach(dir(), [&](const std::string&, const std::string&) { ++seen; });
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(index.find(dir(), name("u12345678")), std::nullopt);  // cut to U1234567
  EXPECT_EQ(index.find(dir(), name("abc.defg")), std::nullopt);   // cut to ABC.DEF
}

TEST_F(DirectoryIndexTest, SeveralSpellingsChooseUpperThenLowerThenLowestBytes) {
  for (const char* spelling : {"rEADME.txt", "Readme.txt", "readme.txt", "README.TXT"}) {
    temp.write(spelling, spelling);
  }
  ageDirectory();
  const auto readme = name("readme.txt");
  EXPECT_EQ(index.find(dir(), readme), "README.TXT");
  std::filesystem::remove(temp.path() / "README.TXT");
  index.removed(dir(), "README.TXT");
  EXPECT_EQ(index.find(dir(), readme), "readme.txt");
  std::filesystem::remove(temp.path() / "readme.txt");
  index.removed(dir(), "readme.txt");
  // Two spellings are left, and R (0x52) sorts before r (0x72), so Readme.txt wins over
  // rEADME.txt. The latter stays hidden, which is why forEach reports one file.
  EXPECT_EQ(index.find(dir(), readme), "Readme.txt");
  int seen = 0;
  index.forEach(dir(), [&](const std::string& dosName, const std::string& hostName) {
    ++seen;
    EXPECT_EQ(dosName, "README.TXT");
    EXPECT_EQ(hostName, "Readme.txt");
  });
  EXPECT_EQ(seen, 1);
}

TEST_F(DirectoryIndexTest, OwnChangesKeepTheIndexCurrent) {
  temp.write("other", "");
  ageDirectory();
  EXPECT_EQ(index.find(dir(), name("uABC.041")), std::nullopt);
  temp.write("uABC.041", "");
  // Reporting the change lets the index keep its reading although the directory's time has moved;
  // unreported, the new file would cost a second scan, as in the next test.
  index.added(dir(), "uABC.041");
  EXPECT_EQ(index.find(dir(), name("UABC.041")), "uABC.041");
  EXPECT_EQ(index.scans(), 1u);
}

TEST_F(DirectoryIndexTest, AChangeByOthersIsSeenThroughTheDirectoryTime) {
  temp.write("other", "");
  ageDirectory();
  EXPECT_EQ(index.find(dir(), name("UABC")), std::nullopt);
  temp.write("uABC", "");  // not through the index: as another process would
  EXPECT_EQ(index.find(dir(), name("UABC")), "uABC");
  EXPECT_EQ(index.scans(), 2u);
}

TEST_F(DirectoryIndexTest, AChangeWithinTheSameClockTickIsNotMissed) {
  // Read while the directory's time is still current, then changed by someone else without
  // the time moving on, as happens within one tick of the file system's clock.
  struct stat before {};
  ASSERT_EQ(stat(dir().c_str(), &before), 0);
  EXPECT_EQ(index.find(dir(), name("UABC")), std::nullopt);
  temp.write("uABC", "");
  // With the old time put back, comparing times shows no change. The file is found only if the
  // index distrusts a reading made while the time was fresh.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, dir().c_str(), times, 0), 0);
  EXPECT_EQ(index.find(dir(), name("UABC")), "uABC");
}

// The directory the run holds the lock on: its own changes are known, and what others change
// at another moment is still seen.
TEST_F(DirectoryIndexTest, AHeldDirectoryIsNotReadAgainAfterItsOwnChanges) {
  temp.write("other", "");
  index.hold(dir());  // changed just now: an index of it is racy
  EXPECT_EQ(index.find(dir(), name("UABC.041")), std::nullopt);
  temp.write("uABC.041", "");
  index.added(dir(), "uABC.041");
  EXPECT_EQ(index.find(dir(), name("UABC.041")), "uABC.041");
  EXPECT_EQ(index.find(dir(), name("R.BAT")), std::nullopt);
  std::filesystem::remove(temp.path() / "other");
  index.removed(dir(), "other");
  EXPECT_EQ(index.find(dir(), name("FTPEXT.OLD")), std::nullopt);
  EXPECT_EQ(index.scans(), 1u);
}

TEST_F(DirectoryIndexTest, AHeldDirectoryStillSeesAChangeByOthers) {
  temp.write("other", "");
  ageDirectory();
  index.hold(dir());
  EXPECT_EQ(index.find(dir(), name("UABC")), std::nullopt);
  temp.write("uABC", "");  // as another process would
  EXPECT_EQ(index.find(dir(), name("UABC")), "uABC");
  EXPECT_EQ(index.scans(), 2u);
}

TEST_F(DirectoryIndexTest, AHeldDirectoryHandedToAProgramIsLearntAnew) {
  temp.write("other", "");
  index.hold(dir());
  struct stat before {};
  ASSERT_EQ(stat(dir().c_str(), &before), 0);
  temp.write("r.bat", "");
  index.added(dir(), "r.bat");
  EXPECT_EQ(index.find(dir(), name("UABC.041")), std::nullopt);
  index.handOver();
  // The program removes what the run made and makes another name, within the same clock tick.
  std::filesystem::remove(temp.path() / "r.bat");
  temp.write("uABC.041", "");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, dir().c_str(), times, 0), 0);
  EXPECT_EQ(index.find(dir(), name("UABC.041")), "uABC.041");
  EXPECT_EQ(index.find(dir(), name("R.BAT")), std::nullopt);
}

// The clean-up's read of the held directory makes its index: the packet's lookups are answered
// from it, the dot names it does not keep go to the clean-up, and a change by another process
// after the read is still seen.
TEST_F(DirectoryIndexTest, TheHeldDirectoryReadOnceAnswersItsLookupsAndStillSeesOthers) {
  temp.write("uABC", "");
  temp.write(".ftp.ext.brixa0", "");
  ageDirectory();
  index.hold(dir());
  std::vector<std::string> others;
  ASSERT_TRUE(
      index.readHeld(12 * 1024, [&](std::string_view entry) { others.emplace_back(entry); }));
  std::sort(others.begin(), others.end());
  EXPECT_EQ(others, (std::vector<std::string>{".", "..", ".ftp.ext.brixa0"}));
  EXPECT_EQ(index.find(dir(), name("UABC")), "uABC");
  EXPECT_EQ(index.find(dir(), name("UABC.041")), std::nullopt);
  EXPECT_EQ(index.scans(), 1u);
  foreignChange(temp.path(), [](const std::filesystem::path& at) { touch(at / "UaBC.041"); });
  EXPECT_EQ(index.find(dir(), name("UABC.041")), "UaBC.041");
}

TEST_F(DirectoryIndexTest, AHeldDirectoryLargerThanAskedIsNotReadForTheCleanUp) {
  temp.write("uABC", "");
  index.hold(dir());
  bool seen = false;
  EXPECT_FALSE(index.readHeld(0, [&](std::string_view) { seen = true; }));
  EXPECT_FALSE(seen);
  EXPECT_EQ(index.scans(), 0u);
  EXPECT_EQ(index.find(dir(), name("UABC")), "uABC");
}

// One DOS call's lookups share its first look at the held directory; the next call looks
// again, and sees what another process changed in between.
TEST_F(DirectoryIndexTest, ALookAtTheHeldDirectoryServesOneCallAndNoOther) {
  temp.write("uABC", "");
  ageDirectory();
  index.hold(dir());
  {
    const host::Beneath::Call call(beneath);
    EXPECT_EQ(index.find(dir(), name("UABC")), "uABC");
    EXPECT_EQ(index.find(dir(), name("UABC.041")), std::nullopt);
  }
  foreignChange(temp.path(), [](const std::filesystem::path& at) { touch(at / "uabc.041"); });
  {
    const host::Beneath::Call call(beneath);
    EXPECT_EQ(index.find(dir(), name("UABC.041")), "uabc.041");
  }
  foreignChange(temp.path(),
                [](const std::filesystem::path& at) { std::filesystem::remove(at / "uABC"); });
  EXPECT_EQ(index.find(dir(), name("UABC")), std::nullopt);
}

// A rename by this process within its call: both names are right at once and after the call,
// and a change by others after it is still seen.
TEST_F(DirectoryIndexTest, ARenameInTheHeldDirectoryIsKnownByBothNames) {
  temp.write("uABC", "");
  ageDirectory();
  index.hold(dir());
  {
    const host::Beneath::Call call(beneath);
    EXPECT_EQ(index.find(dir(), name("UABC")), "uABC");
    EXPECT_EQ(index.find(dir(), name("UABC.041")), std::nullopt);
    std::filesystem::rename(temp.path() / "uABC", temp.path() / "uABC.041");
    index.renamed(dir(), "uABC", dir(), "uABC.041");
    EXPECT_EQ(index.find(dir(), name("UABC")), std::nullopt);
    EXPECT_EQ(index.find(dir(), name("UABC.041")), "uABC.041");
  }
  EXPECT_EQ(index.find(dir(), name("UABC.041")), "uABC.041");
  EXPECT_EQ(index.find(dir(), name("FTP.EXT")), std::nullopt);
  EXPECT_EQ(index.scans(), 1u);
  foreignChange(temp.path(), [](const std::filesystem::path& at) { touch(at / "ftp.ext"); });
  EXPECT_EQ(index.find(dir(), name("FTP.EXT")), "ftp.ext");
}

// A packet directory at scale: enough entries that trying a short name's spellings is cheaper
// than reading the directory.
class LargeDirectoryIndexTest : public DirectoryIndexTest {
 protected:
  void fill(int count) const {
    for (int i = 0; i < count; ++i) {
      const std::string path = dir() + "/p" + std::to_string(i);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
  }
};

TEST_F(LargeDirectoryIndexTest, ShortNamesAreFoundOrProvedAbsentWithoutReadingIt) {
  fill(5000);
  temp.write("uABC.041", "");
  EXPECT_EQ(index.find(dir(), name("UABC.041")), "uABC.041");
  EXPECT_EQ(index.find(dir(), name("UABC.042")), std::nullopt);
  EXPECT_EQ(index.scans(), 0u);
  // A probe counts a lookup, not a spelling: the four letters of UABC.042 allow 16 spellings, far
  // fewer than 5000 entries, yet each lookup adds one.
  EXPECT_EQ(index.probes(), 2u);
}

TEST_F(LargeDirectoryIndexTest, ANameRemovedInTheHeldDirectoryIsKnownAbsentWithoutProbing) {
  fill(5000);
  temp.write("ftpext.old", "");
  index.hold(dir());
  EXPECT_EQ(index.find(dir(), name("FTPEXT.OLD")), "ftpext.old");
  std::filesystem::remove(temp.path() / "ftpext.old");
  index.removed(dir(), "ftpext.old");
  EXPECT_EQ(index.find(dir(), name("FTPEXT.OLD")), std::nullopt);
  // Shown absent by its spellings once, it stays absent through the run's own changes.
  EXPECT_EQ(index.find(dir(), name("UABC.041")), std::nullopt);
  temp.write("r.bat", "");
  index.added(dir(), "r.bat");
  EXPECT_EQ(index.find(dir(), name("UABC.041")), std::nullopt);
  EXPECT_EQ(index.find(dir(), name("R.BAT")), "r.bat");
  EXPECT_EQ(index.scans(), 0u);
  EXPECT_EQ(index.probes(), 1u);
}

TEST_F(LargeDirectoryIndexTest, TryingSpellingsChoosesAsTheIndexDoes) {
  fill(5000);
  temp.write("uAbc", "");
  temp.write("UaBC", "");
  EXPECT_EQ(index.find(dir(), name("uabc")), "UaBC");  // the lowest in byte order
  std::string chosen;
  // This walk is the one scan counted below; find answered without any, and both ways have to
  // choose the same file.
  index.forEach(dir(), [&](const std::string& dosName, const std::string& hostName) {
    if (dosName == "UABC") {
      chosen = hostName;
    }
  });
  EXPECT_EQ(chosen, "UaBC");
  EXPECT_EQ(index.scans(), 1u);
}

// What the held directory learnt is answered again without asking it, and a change by another
// process (an upload while the run holds the lock) at any point is still seen: after a name was
// found, after it was shown absent, and after the run's own change that followed either.
struct HeldCase {
  const char* what;
  bool large;                       // trying spellings instead of reading the directory
  std::vector<const char*> before;  // the entries at the start
  const char* asked;
  std::optional<std::string> first;
  bool ownChangeBetween;  // the run makes r.bat after the first lookup
  std::function<void(const std::filesystem::path&)> foreign;
  std::optional<std::string> after;
};

void touch(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
}

// Another process's change, and the directory's time moved on as the file system's clock does
// at its next tick (within one tick a change may keep the time; the file systems that query
// their times finely give every change after a look a time of its own).
void foreignChange(const std::filesystem::path& directory,
                   const std::function<void(const std::filesystem::path&)>& change) {
  change(directory);
  struct stat now {};
  ASSERT_EQ(::stat(directory.c_str(), &now), 0);
  timespec times[2] = {now.st_atim, now.st_mtim};
  times[1].tv_sec += 1;
  ASSERT_EQ(::utimensat(AT_FDCWD, directory.c_str(), times, 0), 0);
}

TEST_F(LargeDirectoryIndexTest, AHeldDirectoryKeepsItsAnswersAndStillSeesEveryForeignChange) {
  namespace fs = std::filesystem;
  const auto removes = [](const char* entry) {
    return [entry](const fs::path& at) { fs::remove(at / entry); };
  };
  const auto makes = [](const char* entry) {
    return [entry](const fs::path& at) { touch(at / entry); };
  };
  const auto renames = [](const char* from, const char* to) {
    return [from, to](const fs::path& at) { fs::rename(at / from, at / to); };
  };
  const auto respells = renames("ftp.ext", "Ftp.Ext");
  // what, large, before, asked, first, own change between, foreign change, after
  const std::vector<HeldCase> cases = {
      {"found, removed", false, {"uABC"}, "UABC", "uABC", false, removes("uABC"), {}},
      {"found, removed", true, {"uABC"}, "UABC", "uABC", false, removes("uABC"), {}},
      {"found, upper case", true, {"uABC"}, "UABC", "uABC", false, renames("uABC", "UABC"), "UABC"},
      {"found, lower case made", false, {"uABC"}, "UABC", "uABC", false, makes("uabc"), "uabc"},
      {"absent, made", false, {}, "UABC.041", {}, false, makes("UaBC.041"), "UaBC.041"},
      {"absent, made", true, {}, "UABC.041", {}, false, makes("UaBC.041"), "UaBC.041"},
      {"absent, own, made", false, {}, "UABC.041", {}, true, makes("uABC.041"), "uABC.041"},
      {"absent, own, made", true, {}, "UABC.042", {}, true, makes("uAbC.042"), "uAbC.042"},
      {"exact, own, respelt", true, {"ftp.ext"}, "FTP.EXT", "ftp.ext", true, respells, "Ftp.Ext"},
      {"found, own, removed", false, {"uABC"}, "UABC", "uABC", true, removes("uABC"), {}},
  };

  // The large cases share one directory of 5,000 other entries, emptied of the case's own
  // names after each.
  const fs::path large = temp.path() / "large";
  fs::create_directory(large);
  for (int i = 0; i < 5000; ++i) {
    touch(large / ("p" + std::to_string(i)));
  }
  int number = 0;
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.large ? ", large" : ", small"));
    const fs::path at = c.large ? large : temp.path() / ("case" + std::to_string(number++));
    fs::create_directories(at);
    for (const char* entry : c.before) {
      touch(at / entry);
    }
    const std::string directory = fs::canonical(at).string();
    host::DirectoryIndex held{beneath};
    held.hold(directory);
    EXPECT_EQ(held.find(directory, name(c.asked)), c.first);
    EXPECT_EQ(held.scans(), c.large ? 0u : 1u);
    // Asked again with nothing changed: answered from what was learnt, nothing tried again.
    const auto probes = held.probes();
    EXPECT_EQ(held.find(directory, name(c.asked)), c.first);
    EXPECT_EQ(held.probes(), probes);
    EXPECT_EQ(held.scans(), c.large ? 0u : 1u);
    if (c.ownChangeBetween) {
      touch(at / "r.bat");
      held.added(directory, "r.bat");
      EXPECT_EQ(held.find(directory, name(c.asked)), c.first);
      EXPECT_EQ(held.probes(), probes);
      EXPECT_EQ(held.scans(), c.large ? 0u : 1u);
    }
    foreignChange(at, c.foreign);
    EXPECT_EQ(held.find(directory, name(c.asked)), c.after);
    for (const auto& entry : fs::directory_iterator(at)) {
      if (entry.path().filename().string()[0] != 'p') {
        fs::remove(entry.path());
      }
    }
  }
}

}  // namespace
