/*
 * Tests how a table mapping DOS drive letters to host directories is built, changed and passed on
 * as text. Each test lays out real directories in a temporary tree, builds a table from
 * environment strings, a start directory and a system directory, then reads back the current drive
 * and the position on each drive. Settings that cannot work must raise StartupError. Later tests
 * send a table through serialize and parse, and merge a changed copy back with adoptPositions.
 */
#include "host/dos/drive_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"

namespace {

using host::DriveTable;
using host::StartupError;
using testing_support::TempDir;

// Drives count from zero at A:, so C: is 2. The bare numbers further down follow the same rule: 4
// is E: and 16 is Q:.
constexpr std::uint8_t driveC = 2;
constexpr std::uint8_t driveD = 3;

class DriveTableTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so directories one test adds are not
  // seen by the next. The temp member is already constructed when this body runs.
  DriveTableTest() {
    std::filesystem::create_directories(root() / "pkt" / "in");
    std::filesystem::create_directories(root() / "z");
  }
  [[nodiscard]] std::filesystem::path root() const { return temp.path(); }
  [[nodiscard]] std::string at(const std::string& relative) const {
    return (root() / relative).string();
  }
  // The message of the StartupError the settings give, or "" when they start.
  static std::string startupMessage(const std::vector<std::string>& environment,
                                    const std::string& start) {
    // Only StartupError is turned into text; another exception type escapes and fails the test.
    try {
      DriveTable::fromEnvironment(environment, start, "");
    } catch (const StartupError& error) {
      return error.what();
    }
    return "";
  }

  TempDir temp;
};

TEST_F(DriveTableTest, WithoutVariablesCIsTheStartDirectoryAndTheRunStartsAtItsRoot) {
  // BRIXSEL_DRIVEX lacks the second underscore, so it must not count as a drive setting, and the
  // default C: still applies.
  const auto table =
      DriveTable::fromEnvironment({"HOME=/root", "BRIXSEL_DRIVEX=/"}, at("pkt/in"), at("z"));
  EXPECT_EQ(table.currentDrive(), driveC);
  EXPECT_EQ(table.currentDirectory(driveC), "");
  EXPECT_EQ(table.hostRoot(driveC), std::filesystem::canonical(at("pkt/in")).string());
  for (std::uint8_t drive = 0; drive < DriveTable::systemDrive; ++drive) {
    // The cast makes a failure print the drive as a number; a std::uint8_t would be streamed as a
    // character.
    EXPECT_EQ(table.exists(drive), drive == driveC) << int(drive);
  }
  EXPECT_TRUE(table.exists(DriveTable::systemDrive));
  EXPECT_TRUE(table.isReadOnly(DriveTable::systemDrive));
  EXPECT_FALSE(table.isReadOnly(driveC));
}

TEST_F(DriveTableTest, TheDeepestDriveHoldingTheStartDirectoryIsTheStartDrive) {
  // All three drives hold pkt/in: E: from the filesystem root, C: from the temporary root and D:
  // from pkt. D: lies deepest, which leaves "in" as the position, reported in upper case.
  const auto table =
      DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + at(""), "BRIXSEL_DRIVE_D=" + at("pkt"),
                                   "BRIXSEL_DRIVE_E=" + root().root_path().string()},
                                  at("pkt/in"), "");
  EXPECT_EQ(table.currentDrive(), driveD);
  EXPECT_EQ(table.currentDirectory(driveD), "IN");
  EXPECT_EQ(table.currentDirectory(driveC), "");
  EXPECT_TRUE(table.exists(4));

  // Without D: the same start directory falls to C:, now two levels down, so the position gains a
  // backslash between its parts.
  const auto onC = DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + at("")}, at("pkt/in"), "");
  EXPECT_EQ(onC.currentDrive(), driveC);
  EXPECT_EQ(onC.currentDirectory(driveC), "PKT\\IN");
}

TEST_F(DriveTableTest, DriveDirectoriesAreMadeCanonical) {
  // A Windows user without the right to make links still has the dots to resolve.
  std::error_code noLinks;
  std::filesystem::create_directory_symlink(root() / "pkt", root() / "link", noLinks);
  // Either spelling resolves to pkt: the link leads there, "." drops out, and ".." undoes "in".
  const std::string through = noLinks ? "pkt/./in/../" : "link/./in/../";
  const auto table =
      DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + at(through)}, at("pkt/in"), "");
  EXPECT_EQ(table.hostRoot(driveC), std::filesystem::canonical(at("pkt")).string());
  EXPECT_EQ(table.currentDirectory(driveC), "IN");
}

TEST_F(DriveTableTest, BadSettingsStopWithAMessageNamingWhatToSet) {
  std::filesystem::create_directories(root() / "other");
  std::filesystem::create_directories(root() / "My Packets");
  // The directory "other" lies beside pkt, so no drive holds it. The message must give both the
  // directory and a variable that could cover it.
  const std::string noDrive = startupMessage({"BRIXSEL_DRIVE_C=" + at("pkt")}, at("other"));
  EXPECT_NE(noDrive.find(std::filesystem::canonical(at("other")).string()), std::string::npos)
      << noDrive;
  EXPECT_NE(noDrive.find("BRIXSEL_DRIVE_C"), std::string::npos) << noDrive;

  // D: does hold this directory, but "My Packets" has a space and ten characters, so it does not
  // fit a DOS 8.3 name.
  const std::string badName = startupMessage({"BRIXSEL_DRIVE_D=" + at("")}, at("My Packets"));
  EXPECT_NE(badName.find("My Packets"), std::string::npos) << badName;
  EXPECT_NE(badName.find("BRIXSEL_DRIVE_D"), std::string::npos) << badName;

  EXPECT_NE(startupMessage({"BRIXSEL_DRIVE_C=relative/dir"}, at("")), "");
  EXPECT_NE(startupMessage({"BRIXSEL_DRIVE_C=" + at("missing")}, at("")), "");
  // Z is refused as a setting even when no system directory is given.
  EXPECT_NE(startupMessage({"BRIXSEL_DRIVE_Z=" + at("")}, at("")), "");
  for (const std::string& message : {noDrive, badName}) {
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

TEST_F(DriveTableTest, ADriveLetterInEitherCaseNamesTheSameDrive) {
  const auto lower = DriveTable::fromEnvironment({"BRIXSEL_DRIVE_d=" + at("pkt")}, at("pkt"), "");
  EXPECT_EQ(lower.currentDrive(), driveD);
  // The default C: appears only when no drive is set.
  EXPECT_FALSE(lower.exists(driveC));
  // Said twice alike (one spelling canonical, the other not) it is one setting.
  const auto twice = DriveTable::fromEnvironment(
      {"BRIXSEL_DRIVE_c=" + at("pkt/in"), "BRIXSEL_DRIVE_C=" + at("pkt/in/../in")}, at("pkt/in"),
      "");
  EXPECT_EQ(twice.currentDrive(), driveC);
}

TEST_F(DriveTableTest, ADriveSetTwiceApartStopsTheStart) {
  // Every pair of spellings, in both orders: no order of the environment picks one silently.
  const std::vector<std::pair<std::string, std::string>> spellings{
      {"BRIXSEL_DRIVE_c", "BRIXSEL_DRIVE_C"},
      {"BRIXSEL_DRIVE_C", "BRIXSEL_DRIVE_c"},
      {"BRIXSEL_DRIVE_C", "BRIXSEL_DRIVE_C"},
  };
  for (const auto& [first, second] : spellings) {
    const std::string message = startupMessage(
        {first + "=" + at(""), "HOME=/root", second + "=" + at("pkt")}, at("pkt/in"));
    // The message quotes both settings as written and in environment order, while the drive letter
    // is upper case whichever spelling came first.
    EXPECT_EQ(message, first + "=" + at("") + " and " + second + "=" + at("pkt") +
                           " both set drive C: (set it once)")
        << first << " " << second;
  }
}

TEST_F(DriveTableTest, AStartDirectoryDeeperThanDosCanReportIsNoValidPath) {
  // Each part is a valid eight-character name, so length alone can cause the refusal. DOS reports
  // the current directory in a 64-byte buffer including the closing zero, which leaves 63
  // characters.
  std::string deep = "pkt";
  for (int i = 0; i < 8; ++i) {
    deep += "/abcdefgh";  // 3 + 8 * 9 = 75 characters below the root
  }
  std::filesystem::create_directories(root() / deep);
  EXPECT_NE(startupMessage({"BRIXSEL_DRIVE_C=" + at("")}, at(deep)), "");
}

TEST_F(DriveTableTest, TheSystemDriveIsNeverTheStartDrive) {
  // The start directory lies only below Z:'s directory.
  EXPECT_THROW(DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + at("pkt")}, at("z"), at("z")),
               StartupError);
}

TEST_F(DriveTableTest, WithoutItsDirectoryThereIsNoSystemDrive) {
  // A missing system directory just leaves the drive out, whereas a missing directory in a drive
  // variable stops the start.
  const auto table = DriveTable::fromEnvironment({}, at(""), at("no-such-dir"));
  EXPECT_FALSE(table.exists(DriveTable::systemDrive));
  EXPECT_TRUE(table.exists(driveC));
}

TEST_F(DriveTableTest, TheTextFormCarriesEveryDriveAndPositionBothWays) {
  // Windows names hold no tab or line feed; the escape of "%" is tested there all the same.
  std::string odd = "odd%dir\twith\nbreaks";
  std::error_code noControls;
  // The tree is new, so a false result means the name was refused, not that the directory already
  // existed.
  if (!std::filesystem::create_directories(root() / odd, noControls)) {
    odd = "odd%dir";
    std::filesystem::create_directories(root() / odd);
  }
  auto table = DriveTable::fromEnvironment(
      {"BRIXSEL_DRIVE_C=" + at(""), "BRIXSEL_DRIVE_Q=" + at(odd)}, at("pkt/in"), at("z"));
  // No SUB directory exists on the host, so setting a position does not depend on one being there.
  ASSERT_TRUE(table.setCurrentDirectory(16, "SUB"));
  const auto parsed = DriveTable::parse(table.serialize());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, table);
  EXPECT_EQ(parsed->hostRoot(16), std::filesystem::canonical(at(odd)).string());

  // In order: empty text, a current drive with no line of its own, a last line without its line
  // feed, an unknown access mode, an escape cut short after "%4", and text of no known form.
  for (const char* broken : {"", "current C\n", "current C\nC rw \t/x", "current C\nC xx \t/x\n",
                             "current C\nC rw PKT\t/x%4\n", "nonsense\n"}) {
    EXPECT_FALSE(DriveTable::parse(broken)) << broken;
  }
}

TEST_F(DriveTableTest, PositionsHandedBackAreAdoptedForTheSameDrivesOnly) {
  auto parent = DriveTable::fromEnvironment(
      {"BRIXSEL_DRIVE_C=" + at(""), "BRIXSEL_DRIVE_D=" + at("pkt")}, at(""), "");
  // The child starts as an exact copy made through the text form, so its drives match the parent's
  // and only positions differ afterwards.
  auto child = *DriveTable::parse(parent.serialize());
  ASSERT_TRUE(child.selectDrive(driveD));
  ASSERT_TRUE(child.setCurrentDirectory(driveD, "IN"));
  ASSERT_TRUE(child.setCurrentDirectory(driveC, "PKT"));
  parent.adoptPositions(child);
  EXPECT_EQ(parent.currentDrive(), driveD);
  EXPECT_EQ(parent.currentDirectory(driveD), "IN");
  EXPECT_EQ(parent.currentDirectory(driveC), "PKT");

  // A table of other drives changes nothing.
  auto stranger = DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + at("z")}, at("z"), "");
  // Had this been adopted, the current drive would fall back to C: and its position to the root.
  parent.adoptPositions(stranger);
  EXPECT_EQ(parent.currentDrive(), driveD);
  EXPECT_EQ(parent.currentDirectory(driveC), "PKT");
}

TEST_F(DriveTableTest, OnlyExistingDrivesCanBeSelected) {
  auto table = DriveTable::fromEnvironment({}, at(""), "");
  EXPECT_FALSE(table.selectDrive(0));
  EXPECT_FALSE(table.selectDrive(DriveTable::systemDrive));
  // The root is a valid position, so the refusal comes from the drive not existing.
  EXPECT_FALSE(table.setCurrentDirectory(0, ""));
  EXPECT_FALSE(table.setCurrentDirectory(driveC, std::string(64, 'A')));
  // The refused calls must leave the current drive as it was.
  EXPECT_EQ(table.currentDrive(), driveC);
}

}  // namespace
