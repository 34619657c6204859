// A directory named by names below a canonical one: the one-question answer must be what
// the full resolution gives, for every kind of entry the name can be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/dos/host_directories.h"
#include "host/dos/posix/resolved_path.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// A small tree is built anew for each test, and the quick lookup of a name below it is compared
// with the full resolution of the joined path. Some answers are also pinned to fixed paths, since
// the comparison alone would pass if both functions erred alike.
class CanonicalDirectoryIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary directory may itself be reached through a link. The lookup takes a canonical
    // parent, and the expected paths are made by appending to this string, so it is resolved
    // before anything else uses it.
    base_ = fs::canonical(dir_.path()).string();
    fs::create_directories(base_ + "/real/inner");
    dir_.write("file", "x");
    // A relative target is read from the directory holding the link, so "real" means base_/real.
    // link2 needs two steps: link2, link, real.
    fs::create_directory_symlink("real", base_ + "/link");
    fs::create_directory_symlink("link", base_ + "/link2");
    fs::create_symlink("file", base_ + "/filelink");
    fs::create_symlink("nowhere", base_ + "/dangling");
    // A FIFO exists but is no directory, and a plain blocking open for reading would wait on it
    // for a writer.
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
    // An empty name stands for the parent itself, so no separator is added to the path it is
    // compared with.
    const std::string joined = name.empty() ? base_ : base_ + "/" + name;
    EXPECT_EQ(in(base_, name), host::canonicalDirectory(joined));
  }
  EXPECT_EQ(in(base_, "link"), base_ + "/real");
  EXPECT_EQ(in(base_, "real"), base_ + "/real");
  EXPECT_EQ(in(base_, "file"), std::nullopt);
  EXPECT_EQ(in(base_, "link/inner"), base_ + "/real/inner");
}

TEST_F(CanonicalDirectoryIn, TheRootIsJoinedWithoutADoubleSeparator) {
  // Putting a separator after every parent would make "//tmp" here.
  EXPECT_EQ(in("/", "tmp"), host::canonicalDirectory("/tmp"));
}

// Not reachable for a user who may not search the parent: no answer, as an open would give.
TEST_F(CanonicalDirectoryIn, AParentThatMayNotBeSearchedAnswersNothing) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root searches every directory";
  }
  // Mode 0600 leaves the owner read and write but takes away search, so no name below base_ can be
  // resolved.
  ASSERT_EQ(::chmod(base_.c_str(), 0600), 0);
  // The answer is kept and checked only after the mode is restored, so the tree can be searched
  // again whatever the outcome.
  const auto found = in(base_, "real");
  ::chmod(base_.c_str(), 0700);
  EXPECT_EQ(found, std::nullopt);
}

// The system drive's COMMAND.COM: a link read once and where it leads looked at below the
// directories known free of links, answering as the full resolution for every kind of target.
TEST_F(CanonicalDirectoryIn, AnEntryResolvesAsTheFullResolutionForEveryKindOfLink) {
  fs::create_directories(base_ + "/z");
  // ".." after a link is the link's target's parent: base/deep/../file is base/real/file.
  fs::create_directory_symlink("real/inner", base_ + "/deep");
  dir_.write("real/program", "x");
  const std::string z = base_ + "/z";
  // Targets are read from z, so "../file" is base_/file and "../../" is the parent of base_.
  // "backout" tells following links from trimming text: deep leads to real/inner, its ".." is
  // real, and real holds no "file", whereas cancelling "deep/.." as text would wrongly find
  // base_/file.
  const std::vector<std::pair<std::string, std::string>> links{{"beside", "../file"},
                                                               {"twoup", "../real/program"},
                                                               {"viadir", "../link/inner"},
                                                               {"vialink", "../filelink"},
                                                               {"chain", "beside"},
                                                               {"dangling", "../nowhere"},
                                                               {"absolute", base_ + "/file"},
                                                               {"dotted", "./../real/./program"},
                                                               {"up", "../../"},
                                                               {"self", "."},
                                                               {"slashed", "../real/"},
                                                               {"backout", "../deep/../file"},
                                                               {"slashedfile", "../file/"},
                                                               {"loop", "loop"},
                                                               {"updir", "../real"}};
  for (const auto& [name, target] : links) {
    // A link can be made before its target exists, or with none at all, so the table's order is
    // free and "loop" can name itself.
    fs::create_symlink(target, z + "/" + name);
  }
  dir_.write("z/plain", "x");
  for (const std::string name :
       {"beside", "twoup", "viadir", "vialink", "chain", "dangling", "absolute", "dotted", "up",
        "self", "loop", "updir", "plain", "slashed", "slashedfile", "backout", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(host::resolvedEntry(z, name), host::resolvedPath(z + "/" + name));
  }
  EXPECT_EQ(host::resolvedEntry(z, "beside"), base_ + "/file");
  EXPECT_EQ(host::resolvedEntry(z, "plain"), z + "/plain");
  // Two links are followed here: z/vialink leads to base_/filelink, and that to base_/file.
  EXPECT_EQ(host::resolvedEntry(z, "vialink"), base_ + "/file");
}

}  // namespace
