// The Windows lock that lets runs over one directory take turns: one holder at a time whatever
// the spelling of the directory, free again when its holder lets go or ends without letting
// go, and nothing left in the directory. Runs in separate processes are tools/windows.sh's.
#include "host/dos/windows/directory_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace {

using host::DirectoryLock;
using testing_support::TempDir;

// A try from a thread of its own, as a mutex held by this thread would be granted to it again.
std::optional<bool> tryFromAnotherThread(const std::wstring& directory) {
  std::optional<bool> taken;
  std::thread([&] {
    DirectoryLock other;
    DWORD error = 0;
    taken = other.tryLock(directory, error);
  }).join();
  return taken;
}

class DirectoryLockTest : public ::testing::Test {
 protected:
  TempDir tree_;
  std::wstring directory_ = tree_.path().wstring();
};

TEST_F(DirectoryLockTest, OneHolderAtATimeUnderEverySpelling) {
  std::filesystem::create_directory(tree_.path() / "Pkt");
  const std::wstring packets = directory_ + L"\\Pkt";
  DirectoryLock lock;
  DWORD error = 0;
  ASSERT_EQ(lock.tryLock(packets, error), std::optional<bool>(true));
  EXPECT_EQ(lock.tryLock(packets, error), std::optional<bool>(true)) << "held already";
  for (const std::wstring& spelling :
       {packets, directory_ + L"\\PKT", directory_ + L"\\pkt\\", directory_ + L"\\Pkt\\..\\Pkt"}) {
    EXPECT_EQ(tryFromAnotherThread(spelling), std::optional<bool>(false))
        << std::filesystem::path(spelling).string();
  }
  EXPECT_EQ(tryFromAnotherThread(directory_), std::optional<bool>(true)) << "another directory";
  lock.release();
  EXPECT_EQ(tryFromAnotherThread(packets), std::optional<bool>(true));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(packets)) {
    ++entries;
  }
  EXPECT_EQ(entries, 0u) << "the lock leaves nothing in the directory";
}

TEST_F(DirectoryLockTest, AHolderThatEndsWithoutLettingGoFreesTheLock) {
  DirectoryLock waiting;
  DWORD error = 0;
  std::thread([&] {
    // Taken and never released: the thread ends holding it, as a process ended from outside.
    static DirectoryLock abandoned;
    DWORD held = 0;
    ASSERT_EQ(abandoned.tryLock(directory_, held), std::optional<bool>(true));
  }).join();
  EXPECT_EQ(waiting.tryLock(directory_, error), std::optional<bool>(true));
}

TEST_F(DirectoryLockTest, ADirectoryThatIsNotThereFails) {
  DirectoryLock lock;
  DWORD error = 0;
  EXPECT_EQ(lock.tryLock(directory_ + L"\\MISSING", error), std::nullopt);
  EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << error;
}

TEST_F(DirectoryLockTest, NamesTellDirectoriesApart) {
  std::filesystem::create_directory(tree_.path() / "A");
  std::filesystem::create_directory(tree_.path() / "B");
  DWORD error = 0;
  const auto a = host::directoryLockName(directory_ + L"\\A", error);
  const auto b = host::directoryLockName(directory_ + L"\\B", error);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(host::directoryLockName(directory_ + L"\\a", error), a);
}

}  // namespace
