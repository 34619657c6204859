/*
 * Passes names to rt::resolveName() over a fake DOS with fixed current directories, and compares
 * the full name it returns or the number of the rt::RunError it throws. Relative names are
 * completed from the fake's directory map, which a test may change beforehand to make the lookup
 * fail. The fake also counts those lookups, so a test can prove that none took place. The tables
 * of names cover the 8.3 cutting, dots, forbidden characters, length limit and wildcards.
 */
#include "rt/resolve_name.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "rt/run_error.h"
#include "support/fake_dos.h"

namespace {

// Drives with current directories: C: (current) in \WORK, D: in \DATA\IN, E: at its root.
class DrivesDos : public testing_support::FakeDos {
 public:
  DrivesDos() {
    directories[3] = "WORK";
    directories[4] = "DATA\\IN";
    directories[5] = "";
  }

  // The request is counted before any failure is chosen, so failed lookups count too. A critical
  // error takes precedence over the map.
  host::DosResult<std::string> currentDirectory(std::uint8_t requested) override {
    ++directoryRequests;
    if (critical != host::CriticalError::none) {
      return {"", {host::DosError::generalFailure, critical}};
    }
    // Request 0 means the current drive. The drive field counts from 0 and the map from 1, so C:
    // is 2 in the field and 3 here.
    const auto number = requested == 0 ? static_cast<std::uint8_t>(drive + 1) : requested;
    const auto found = directories.find(number);
    if (found == directories.end()) {
      return failed<std::string>(host::DosError::invalidDrive);
    }
    return {found->second, {}};
  }

  std::map<std::uint8_t, std::string> directories;  // 1 = A:
  host::CriticalError critical = host::CriticalError::none;
  int directoryRequests = 0;
};

// Returns 0 when the name is accepted, so a name that should have been refused shows up as a
// mismatch with the expected error number.
std::uint16_t errorOf(host::Dos& dos, std::string_view name, bool allowWildcards) {
  try {
    rt::resolveName(dos, name, allowWildcards);
  } catch (const rt::RunError& failure) {
    return failure.number();
  }
  return 0;
}

struct Resolved {
  std::string name;
  std::string full;
};

TEST(ResolveName, MakesAbsoluteUpperCaseEightDotThreeNames) {
  // Without a dot, the ninth character starts the extension: "u12345678" gives U1234567.8, and
  // characters past the third of an extension are dropped. A '/' is kept as it is; at the start it
  // roots the name, but within a name it does not become a backslash. Only ASCII letters are
  // raised, so the byte E9 stays.
  const Resolved cases[] = {
      {"ftp.ext", "C:\\WORK\\FTP.EXT"},
      {"u12345678", "C:\\WORK\\U1234567.8"},
      {"..\\r.bat", "C:\\R.BAT"},
      {"\\ftp.ext", "C:\\FTP.EXT"},
      {"FtP.eXt", "C:\\WORK\\FTP.EXT"},
      {"c:ftp.ext", "C:\\WORK\\FTP.EXT"},
      {"C:\\WORK\\ftp.ext", "C:\\WORK\\FTP.EXT"},
      {"d:x", "D:\\DATA\\IN\\X"},
      {"d:..\\x", "D:\\DATA\\X"},
      {"e:x", "E:\\X"},
      {"d:\\x", "D:\\X"},
      {"c:", "C:\\WORK\\"},
      {"/ftp.ext", "C:/FTP.EXT"},
      {"sub/a.b", "C:\\WORK\\SUB/A.B"},
      {"a\\\\b", "C:\\WORK\\A\\\\B"},
      {".\\a", "C:\\WORK\\A"},
      {"a\\.\\b", "C:\\WORK\\A\\B"},
      {"a\\b\\..\\c", "C:\\WORK\\A\\C"},
      {"a\\.", "C:\\WORK\\A\\"},
      {"a\\..", "C:\\WORK\\"},
      {"..", "C:\\"},
      {"abcdefghijkl", "C:\\WORK\\ABCDEFGH.IJK"},
      {"a.bcdef", "C:\\WORK\\A.BCD"},
      {"abcdefgh.txt", "C:\\WORK\\ABCDEFGH.TXT"},
      {"u.", "C:\\WORK\\U."},
      {"my file.txt", "C:\\WORK\\MY FILE.TXT"},
      {"\xE9t\xE9.txt", "C:\\WORK\\\xE9T\xE9.TXT"},
      {"~$a!#.{}", "C:\\WORK\\~$A!#.{}"},
  };
  DrivesDos dos;
  for (const auto& [name, full] : cases) {
    EXPECT_EQ(rt::resolveName(dos, name, false), full) << name;
  }
}

TEST(ResolveName, AsksForTheCurrentDirectoryOnlyForRelativeNames) {
  DrivesDos dos;
  // With C: gone from the map, any lookup for the rooted name would raise an error instead of
  // giving a result.
  dos.directories.erase(3);
  EXPECT_EQ(rt::resolveName(dos, "\\ftp.ext", false), "C:\\FTP.EXT");
  EXPECT_EQ(rt::resolveName(dos, "q:\\x", false), "Q:\\X");  // the drive is not tested here
  EXPECT_EQ(dos.directoryRequests, 0);
}

TEST(ResolveName, DriveWithoutCurrentDirectoryIsUnavailable) {
  DrivesDos dos;
  EXPECT_EQ(errorOf(dos, "q:x", true), rt::error::deviceUnavailable);
  EXPECT_EQ(errorOf(dos, "q:", true), rt::error::deviceUnavailable);
  // Not a letter: must not be taken for the current drive (drive number 0).
  EXPECT_EQ(errorOf(dos, "@:x", true), rt::error::deviceUnavailable);
  dos.directories.erase(3);
  EXPECT_EQ(errorOf(dos, "ftp.ext", true), rt::error::deviceUnavailable);
}

TEST(ResolveName, DeviceFailureWhileAskingTheDirectoryRaisesItsOwnError) {
  DrivesDos dos;
  // The fake now returns generalFailure together with the critical error; the expected number
  // shows that the critical error decides, not the plain failure.
  dos.critical = host::CriticalError::notReady;
  EXPECT_EQ(errorOf(dos, "ftp.ext", false), rt::error::diskNotReady);
}

TEST(ResolveName, RejectsForbiddenCharactersAndControlBytes) {
  DrivesDos dos;
  // '*' and '?' are absent because these calls allow wildcards.
  std::string bad = "\"+,:;<=>[]|";
  // The explicit length counts the five control bytes; NUL is appended separately and still
  // reaches the loop, since std::string keeps it.
  bad += std::string("\x01\x1F\t\r\n", 5);
  bad += '\0';
  for (const char c : bad) {
    const std::string name = std::string("ab") + c + "c.txt";
    EXPECT_EQ(errorOf(dos, name, true), rt::error::badFileName) << static_cast<int>(c);
  }
  // Also in the characters of an extension that are dropped.
  EXPECT_EQ(errorOf(dos, "a.txt<", true), rt::error::badFileName);
}

TEST(ResolveName, RejectsMisplacedDotsAndClimbingAboveTheRoot) {
  DrivesDos dos;
  // "abcdefghi.txt" fails because its ninth character has already begun the extension, which makes
  // the dot a second one. "..\.." fails from \WORK because the first step reaches the root and the
  // next would leave it; "e:.." starts at the root already.
  for (const char* name : {".a", "...", "..a", "a\\.b", "a.b.c", "abcdefghi.txt", "a.bcde.f",
                           "..\\..", "..\\..\\x", "\\..", "e:..", "d:\\..\\x"}) {
    EXPECT_EQ(errorOf(dos, name, true), rt::error::badFileName) << name;
  }
}

TEST(ResolveName, FullNameMayHoldAtMost128Characters) {
  DrivesDos dos;
  std::string path = "\\";
  for (int i = 0; i < 62; ++i) {
    path += "A\\";
  }
  // The path is 1 + 62 * 2 = 125 characters; "C:" and "B" bring it to exactly 128, and one more
  // letter is refused.
  EXPECT_EQ(rt::resolveName(dos, path + "B", false).size(), 128U);
  EXPECT_EQ(errorOf(dos, path + "BC", false), rt::error::badFileName);
  // The current directory counts: "C:\WORK\" is 8 characters.
  std::string relative;
  for (int i = 0; i < 60; ++i) {
    relative += "A\\";
  }
  // 60 * 2 = 120 characters after the 8 of the directory make 128, with the closing backslash
  // counted.
  EXPECT_EQ(rt::resolveName(dos, relative, false).size(), 128U);
  EXPECT_EQ(errorOf(dos, relative + "B", false), rt::error::badFileName);
}

TEST(ResolveName, WildcardsOnlyWhereAllowed) {
  DrivesDos dos;
  EXPECT_EQ(rt::resolveName(dos, "*.txt", true), "C:\\WORK\\*.TXT");
  EXPECT_EQ(rt::resolveName(dos, "r?.b*", true), "C:\\WORK\\R?.B*");
  // The ninth character starts the extension even when it is a wildcard, hence the added dot.
  EXPECT_EQ(rt::resolveName(dos, "abcdefgh*", true), "C:\\WORK\\ABCDEFGH.*");
  // A wildcard is refused wherever it stands: in the base name, in the extension started by a
  // ninth character, or in a directory part.
  for (const char* name : {"*.txt", "a?", "sub\\*\\x", "abcdefgh*"}) {
    EXPECT_EQ(errorOf(dos, name, false), rt::error::badFileName) << name;
  }
}

}  // namespace
