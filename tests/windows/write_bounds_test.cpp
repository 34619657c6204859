// The bounds of what the program may change on Windows: within the writable drives' roots as
// Windows finally names them, compared without case and by whole components. Links out of the
// drives are tools/windows.sh's (wine shows Unix links as the files they name).
#include "host/dos/windows/write_bounds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/common/windows/unique_handle.h"
#include "support/temp_dir.h"

namespace {

using host::liesWithin;

struct WithinCase {
  const wchar_t* path;
  const wchar_t* root;
  bool within;
};

TEST(WriteBoundsTest, LiesWithinByWholeComponentsWithoutCase) {
  const WithinCase cases[] = {
      {L"\\\\?\\C:\\bbs", L"\\\\?\\C:\\bbs", true},
      {L"\\\\?\\C:\\bbs\\PKT\\ftp.ext", L"\\\\?\\C:\\bbs", true},
      {L"\\\\?\\c:\\BBS\\pkt", L"\\\\?\\C:\\bbs", true},
      {L"\\\\?\\C:\\bbs2\\ftp.ext", L"\\\\?\\C:\\bbs", false},
      {L"\\\\?\\C:\\bb", L"\\\\?\\C:\\bbs", false},
      {L"\\\\?\\D:\\bbs\\ftp.ext", L"\\\\?\\C:\\bbs", false},
      {L"\\\\?\\C:\\anything\\at\\all", L"\\\\?\\C:\\", true},
      {L"\\\\?\\UNC\\server\\share\\pkt", L"\\\\?\\UNC\\server\\share", true},
      {L"\\\\?\\UNC\\server\\shared", L"\\\\?\\UNC\\server\\share", false},
  };
  for (const WithinCase& c : cases) {
    EXPECT_EQ(liesWithin(c.path, c.root), c.within)
        << std::filesystem::path(c.path).string() << " in "
        << std::filesystem::path(c.root).string();
  }
}

TEST(WriteBoundsTest, HoldsWhatLiesInAWritableDriveOnly) {
  testing_support::TempDir tree;
  // ELSEWHERE is a sibling of C and Z under the same temporary directory, so it exists and opens
  // normally but belongs to no drive.
  tree.write("C/PKT/ftp.ext", "041\r\n");
  tree.write("Z/COMMAND.COM", "");
  tree.write("ELSEWHERE/ftp.ext", "041\r\n");
  const std::string root = tree.path().string();
  const auto drives = host::DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + root + "\\C"},
                                                        root + "\\C", root + "\\Z");
  host::WriteBounds bounds(drives);
  // Opens the name for its attributes only and asks about the handle. FILE_FLAG_BACKUP_SEMANTICS
  // is needed because Windows opens a directory such as C only with it; an invalid handle gives
  // false without reaching bounds.
  const auto holds = [&](const std::string& relative) {
    const host::UniqueHandle file(
        CreateFileW((tree.path() / relative).wstring().c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() && bounds.hold(file.get());
  };
  EXPECT_TRUE(holds("C/PKT/ftp.ext"));
  // The root counts as inside itself, as the equal pair in the table above does.
  EXPECT_TRUE(holds("C"));
  EXPECT_FALSE(holds("ELSEWHERE/ftp.ext"));
  EXPECT_FALSE(holds("Z/COMMAND.COM")) << "the system drive is read-only";
  EXPECT_TRUE(bounds.holdDirectory((tree.path() / "C" / "PKT").wstring()));
  EXPECT_FALSE(bounds.holdDirectory((tree.path() / "ELSEWHERE").wstring()));

  DWORD error = 0;
  // NEW.TXT is never created, so a write target is accepted by where it would lie, even with no
  // file there yet.
  EXPECT_TRUE(bounds.writeTarget((tree.path() / "C" / "PKT" / "NEW.TXT").wstring(), error))
      << "a new name in a drive";
  EXPECT_FALSE(bounds.writeTarget((tree.path() / "ELSEWHERE" / "ftp.ext").wstring(), error));
  // The refusal is reported through error as a Windows code, the same one Windows gives for a
  // denied open.
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Here the name itself is to change, and it already exists; the same boundary between C and
  // ELSEWHERE decides.
  EXPECT_TRUE(bounds.entryMayChange((tree.path() / "C" / "PKT" / "ftp.ext").wstring(), error));
  EXPECT_FALSE(bounds.entryMayChange((tree.path() / "ELSEWHERE" / "ftp.ext").wstring(), error));
}

}  // namespace
