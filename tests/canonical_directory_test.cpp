// A directory named by names below a canonical one: the one-question answer must be what
// the full resolution gives, for every kind of entry the name can be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "host/dos/host_directories.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

class CanonicalDirectoryIn : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::canonical(dir_.path()).string();
    fs::create_directories(base_ + "/real/inner");
    dir_.write("file", "x");
    fs::create_directory_symlink("real", base_ + "/link");
    fs::create_directory_symlink("link", base_ + "/link2");
    fs::create_symlink("file", base_ + "/filelink");
    fs::create_symlink("nowhere", base_ + "/dangling");
    ASSERT_EQ(::mkfifo((base_ + "/fifo").c_str(), 0600), 0);
  }

  [[nodiscard]] std::optional<std::string> in(const std::string& parent,
                                              const std::string& name) const {
    return host::canonicalDirectoryIn(parent, name);
  }

  TempDir dir_;
  std::string base_;
};

TEST_F(CanonicalDirectoryIn, AnswersAsTheFullResolutionForEveryKindOfName) {
  for (const std::string name : {"real", "link", "link2", "file", "filelink", "dangling", "fifo",
                                 "missing", ".", "..", "real/inner", "link/inner", "real/missing",
                                 "file/inner", "real/../real", "real//inner", "link2/inner", ""}) {
    SCOPED_TRACE(name);
    const std::string joined = name.empty() ? base_ : base_ + "/" + name;
    EXPECT_EQ(in(base_, name), host::canonicalDirectory(joined));
  }
  EXPECT_EQ(in(base_, "link"), base_ + "/real");
  EXPECT_EQ(in(base_, "real"), base_ + "/real");
  EXPECT_EQ(in(base_, "file"), std::nullopt);
  EXPECT_EQ(in(base_, "link/inner"), base_ + "/real/inner");
}

TEST_F(CanonicalDirectoryIn, TheRootIsJoinedWithoutADoubleSeparator) {
  EXPECT_EQ(in("/", "tmp"), host::canonicalDirectory("/tmp"));
}

// Not reachable for a user who may not search the parent: no answer, as an open would give.
TEST_F(CanonicalDirectoryIn, AParentThatMayNotBeSearchedAnswersNothing) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root searches every directory";
  }
  ASSERT_EQ(::chmod(base_.c_str(), 0600), 0);
  const auto found = in(base_, "real");
  ::chmod(base_.c_str(), 0700);
  EXPECT_EQ(found, std::nullopt);
}

}  // namespace
