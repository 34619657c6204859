#include "host/dos/posix/file_replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/dos/posix/errno_map.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// A directory with the file NAME.TXT in it, the file open as a handle that writes it is.
class FileReplacement : public testing::Test {
 protected:
  void SetUp() override {
    dir_.write("NAME.TXT", "old");
    original_ = ::open((dir_.path() / "NAME.TXT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(original_, 0);
  }
  void TearDown() override { ::close(original_); }

  [[nodiscard]] host::Descriptor directory() const {
    return host::Descriptor(::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }

  TempDir dir_;
  int original_ = -1;
};

TEST_F(FileReplacement, TheNewContentsTakeTheName) {
  auto begun = host::beginReplacement(original_, directory(), "NAME.TXT");
  ASSERT_TRUE(begun.ok());
  ASSERT_EQ(::write(begun.value.fd, "new", 3), 3);
  const host::DosStatus committed = host::commitReplacement(begun.value, "NAME.TXT");
  EXPECT_TRUE(committed.ok());
  EXPECT_EQ(committed.cause.kind, host::HostCause::Kind::none);
  EXPECT_EQ(dir_.read("NAME.TXT"), "new");
}

// Every way a replacement cannot begin, and what it tells: the errno of the call that refused,
// or no cause when the name simply is no longer that file. The old contents stay in each case.
TEST_F(FileReplacement, AReplacementThatCannotBeginTellsWhy) {
  dir_.write("OTHER.TXT", "other");
  struct Case {
    const char* what;
    int original;  // -2: the fixture's file
    const char* name;
    bool fewDescriptors;
    int cause;  // 0: none
  };
  const Case cases[] = {
      {"a descriptor that is not open", 9999, "NAME.TXT", false, EBADF},
      {"a name no longer there", -2, "GONE.TXT", false, ENOENT},
      {"a name that is another file", -2, "OTHER.TXT", false, 0},
      {"no descriptor left for the new file", -2, "NAME.TXT", true, EMFILE},
  };
  for (const Case& c : cases) {
    host::Descriptor opened = directory();
    ASSERT_TRUE(opened) << c.what;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> taken;
    if (c.fewDescriptors) {
      // No descriptor above the directory's, and every free one below it taken.
      rlimit few = saved;
      few.rlim_cur = static_cast<rlim_t>(opened.get()) + 1;
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
      for (int fd = ::dup(original_); fd >= 0; fd = ::dup(original_)) {
        taken.push_back(fd);
      }
    }
    auto begun = host::beginReplacement(c.original == -2 ? original_ : c.original,
                                        std::move(opened), c.name);
    for (const int fd : taken) {
      ::close(fd);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_FALSE(begun.ok()) << c.what;
    EXPECT_EQ(host::errnoOf(begun.status), c.cause) << c.what;
    EXPECT_EQ(begun.value.fd, -1) << c.what;
    EXPECT_EQ(dir_.read("NAME.TXT"), "old") << c.what;
  }
}

TEST_F(FileReplacement, ACommitThatFailsKeepsTheOldFileAndTellsTheErrno) {
  auto begun = host::beginReplacement(original_, directory(), "NAME.TXT");
  ASSERT_TRUE(begun.ok());
  ASSERT_EQ(::write(begun.value.fd, "new", 3), 3);
  // The next run's clean-up takes the new file away before the rename.
  host::removeLeftoverReplacements(directory().get(), "NAME.TXT");
  const host::DosStatus committed = host::commitReplacement(begun.value, "NAME.TXT");
  EXPECT_FALSE(committed.ok());
  EXPECT_EQ(host::errnoOf(committed), ENOENT);
  EXPECT_EQ(dir_.read("NAME.TXT"), "old");
}

// Only the names a replacement of the entry takes are its leftovers: of that entry, in the
// range made, nothing longer or shorter.
TEST(LeftoverNames, AreTheKnownNamesOfTheEntryAlone) {
  const struct {
    const char* entry;
    bool leftover;
  } cases[] = {
      {".ftp.ext.brixa0", true},     {".ftp.ext.brixb5", true},  {".ftp.ext.brixb6", false},
      {".ftp.ext.brixc0", false},    {".ftp.ext.brixa", false},  {".ftp.ext.brixa00", false},
      {"ftp.ext.brixa0", false},     {".ftp.exu.brixa0", false}, {".ftp.ext.brix0a", false},
      {".ftpext.old.brixa0", false}, {".ftp.ext.other", false},  {".ftp.ext.brixA0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(host::isLeftoverOf(c.entry, "ftp.ext"), c.leftover);
  }
  for (const std::string& made : host::allLeftoverNames("ftp.ext")) {
    EXPECT_TRUE(host::isLeftoverOf(made, "ftp.ext")) << made;
  }
}

TEST_F(FileReplacement, LeftoversGivenAreRemovedWhenTheyArePlainFiles) {
  dir_.write(".NAME.TXT.brixa0", "new");
  ASSERT_EQ(::mkdir((dir_.path() / ".NAME.TXT.brixa1").c_str(), 0755), 0);
  EXPECT_TRUE(host::removeLeftovers(directory().get(),
                                    {".NAME.TXT.brixa0", ".NAME.TXT.brixa1", ".NAME.TXT.brixa2"}));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / ".NAME.TXT.brixa0"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / ".NAME.TXT.brixa1"));
  EXPECT_FALSE(host::removeLeftovers(directory().get(), {".NAME.TXT.brixa1"}));
  EXPECT_EQ(dir_.read("NAME.TXT"), "old");
}

}  // namespace
