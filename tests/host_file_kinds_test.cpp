// Host entries that are more than one name for one file: links in a drive's directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
