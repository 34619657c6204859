// The Windows hold of a packet against writers: refused while another handle has the file open
// for writing, and while held it refuses opens for writing in turn, yet lets the rename go.
// Runs of the programs meeting a writer are tools/windows.sh's.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/common/windows/unique_handle.h"
#include "host/dos/windows/dos_windows.h"
#include "support/temp_dir.h"

namespace {

using host::UniqueHandle;
using testing_support::TempDir;

// The test's own handles share everything, so a sharing conflict in these tests comes from what
// the hold refuses to share, not from these opens.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// OPEN_EXISTING never creates the file, so a missing packet gives an invalid handle instead of an
// empty new file.
UniqueHandle openAs(const std::filesystem::path& file, DWORD access) {
  return UniqueHandle(CreateFileW(file.wstring().c_str(), access, shareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

class PacketHoldTest : public ::testing::Test {
 protected:
  // The second argument puts the DOS current directory at c/pkt, which is why the tests can say
  // plain UABC for the host's lower-case uabc.
  PacketHoldTest() {
    temp.write("c/pkt/uabc", "packet\r\n");
    temp.write("z/command.com", "");
    dos = std::make_unique<host::DosWindows>(host::DriveTable::fromEnvironment(
        {"BRIXSEL_DRIVE_C=" + (temp.path() / "c").string()}, (temp.path() / "c/pkt").string(),
        (temp.path() / "z").string()));
  }
  [[nodiscard]] std::filesystem::path packet() const { return temp.path() / "c/pkt/uabc"; }

  // Members are destroyed in reverse order, so dos goes before the directory tree it works in.
  TempDir temp;
  std::unique_ptr<host::DosWindows> dos;
};

TEST_F(PacketHoldTest, AFileOpenForWritingIsNotHeldUntilItsWriterCloses) {
  // FILE_APPEND_DATA alone also counts as write access when Windows checks sharing, so a handle
  // that can only append must block the hold too.
  for (const DWORD access :
       {DWORD{GENERIC_WRITE}, DWORD{GENERIC_READ | GENERIC_WRITE}, DWORD{FILE_APPEND_DATA}}) {
    SCOPED_TRACE(access);
    UniqueHandle writer = openAs(packet(), access);
    ASSERT_TRUE(writer.valid());
    const auto held = dos->holdAgainstWriters("UABC");
    // A writer in the way is an answer, not an error: ok() is true and the value is false.
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(held.value);
    writer.reset();
    const auto afterwards = dos->holdAgainstWriters("C:\\PKT\\uAbC");
    ASSERT_TRUE(afterwards.ok());
    EXPECT_TRUE(afterwards.value);
    // Without this release the next round's open for writing would be refused and its ASSERT would
    // end the test.
    dos->releaseWriteHold();
  }
  const UniqueHandle reader = openAs(packet(), GENERIC_READ);
  const auto held = dos->holdAgainstWriters("UABC");
  EXPECT_TRUE(held.ok() && held.value) << "a reader is no writer";
  dos->releaseWriteHold();
}

TEST_F(PacketHoldTest, WhileHeldNoWriterGetsInAndTheRenameStillGoes) {
  const auto held = dos->holdAgainstWriters("UABC");
  ASSERT_TRUE(held.ok() && held.value);
  EXPECT_FALSE(openAs(packet(), GENERIC_WRITE).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(openAs(packet(), GENERIC_READ).valid()) << "readers may read";
  // Renaming an open file on Windows needs every handle on it to share deletion, so the hold may
  // deny writing but not deletion.
  ASSERT_TRUE(dos->rename("UABC", "UABC.041").ok());
  dos->releaseWriteHold();
  EXPECT_TRUE(openAs(temp.path() / "c/pkt/uabc.041", GENERIC_WRITE).valid());
}

TEST_F(PacketHoldTest, WhatCannotBeHeldIsLeftToTheRun) {
  std::filesystem::create_directories(temp.path() / "c/pkt/sub");
  // A missing file, a directory, a device and a missing directory: each may give an error or a
  // true value, but never ok with false, which would report a writer.
  for (const char* name : {"UNONE", "SUB", "NUL", "\\NODIR\\UABC"}) {
    SCOPED_TRACE(name);
    const auto held = dos->holdAgainstWriters(name);
    EXPECT_TRUE(!held.ok() || held.value);
    dos->releaseWriteHold();
  }
}

}  // namespace
