// What a DOS handle keeps of its file instead of asking the host again (its size and position,
// tracked through its own reads, writes, seeks and cuts) must always agree with the file: every
// sequence of handle calls leaves the bytes a plain file model gives, also where another
// descriptor shares the handle's position (a duplicate) and where the file is replaced whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/dos/posix/dos_posix.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host::Access;
using host::DosPosix;
using host::DriveTable;
using host::Handle;
using host::SeekOrigin;
using testing_support::TempDir;

// One handle call: on the handle opened (0) or its duplicate (1).
struct Step {
  enum class Kind { write, read, seek, cut, duplicate } kind;
  std::string text;  // write: the bytes
  std::int32_t offset = 0;
  SeekOrigin origin = SeekOrigin::start;
  std::size_t count = 0;  // read: how many
  int on = 0;
};

Step write(std::string text, int on = 0) {
  return {Step::Kind::write, std::move(text), 0, {}, 0, on};
}
Step read(std::size_t count, int on = 0) { return {Step::Kind::read, {}, 0, {}, count, on}; }
Step seek(std::int32_t offset, SeekOrigin origin, int on = 0) {
  return {Step::Kind::seek, {}, offset, origin, 0, on};
}
Step cut(int on = 0) { return {Step::Kind::cut, {}, 0, {}, 0, on}; }
Step duplicate() { return {Step::Kind::duplicate, {}, 0, {}, 0, 0}; }

// A file as POSIX describes it: one position for the handle and its duplicates.
struct Model {
  std::string bytes;
  std::size_t position = 0;

  void apply(const Step& step) {
    switch (step.kind) {
      case Step::Kind::write:
        if (bytes.size() < position) {
          bytes.resize(position, '\0');
        }
        bytes.replace(position, std::min(step.text.size(), bytes.size() - position), step.text);
        position += step.text.size();
        break;
      case Step::Kind::read:
        if (position < bytes.size()) {
          position = std::min(bytes.size(), position + step.count);
        }
        break;
      case Step::Kind::seek: {
        const auto base = step.origin == SeekOrigin::start ? 0
                          : step.origin == SeekOrigin::current
                              ? static_cast<std::int64_t>(position)
                              : static_cast<std::int64_t>(bytes.size());
        position = static_cast<std::size_t>(base + step.offset);
        break;
      }
      case Step::Kind::cut:
        bytes.resize(position, '\0');
        break;
      case Step::Kind::duplicate:
        break;
    }
  }
};

struct Case {
  const char* name;
  bool create;  // the file made anew through create (cut to nothing, replaced) rather than opened
  std::vector<Step> steps;
};

void PrintTo(const Case& which, std::ostream* out) { *out << which.name; }

class HandleKnowledge : public ::testing::TestWithParam<std::tuple<Case, bool>> {
 protected:
  HandleKnowledge() : dos(makeDrives()) {}

  DriveTable makeDrives() {
    fs::create_directories(temp.path() / "c" / "pkt");
    fs::create_directories(temp.path() / "z");
    return DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + (temp.path() / "c").string()},
                                       (temp.path() / "c" / "pkt").string(),
                                       (temp.path() / "z").string());
  }

  TempDir temp;
  DosPosix dos;
};

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST_P(HandleKnowledge, EverySequenceOfCallsLeavesTheBytesOfThePlainFileModel) {
  const auto& [which, onlyRegular] = GetParam();
  dos.refuseSpecialFiles(onlyRegular);
  const std::string old = "0123456789";
  temp.write("c/pkt/file.txt", old);
  Model model;
  model.bytes = which.create ? std::string() : old;
  const auto opened = which.create ? dos.create("FILE.TXT", host::attribute::normal)
                                   : dos.open("FILE.TXT", Access::readWrite);
  ASSERT_TRUE(opened.ok());
  std::vector<Handle> handles{opened.value};
  for (std::size_t i = 0; i < which.steps.size(); ++i) {
    const Step& step = which.steps[i];
    SCOPED_TRACE(i);
    const Handle on = handles.at(static_cast<std::size_t>(step.on));
    switch (step.kind) {
      case Step::Kind::write:
        EXPECT_EQ(dos.write(on, bytesOf(step.text)).value, step.text.size());
        break;
      case Step::Kind::read: {
        std::vector<std::uint8_t> into(step.count);
        EXPECT_TRUE(dos.read(on, into).ok());
        break;
      }
      case Step::Kind::seek:
        EXPECT_TRUE(dos.seek(on, step.offset, step.origin).ok());
        break;
      case Step::Kind::cut:
        EXPECT_TRUE(dos.write(on, {}).ok());
        break;
      case Step::Kind::duplicate: {
        const auto copy = dos.duplicateHandle(handles[0]);
        ASSERT_TRUE(copy.ok());
        handles.push_back(copy.value);
        break;
      }
    }
    model.apply(step);
  }
  for (const Handle handle : handles) {
    EXPECT_TRUE(dos.close(handle).ok());
  }
  EXPECT_EQ(temp.read("c/pkt/file.txt"), model.bytes);
}

const Case kCases[] = {
    {"WriteThenCutAtItsEnd", false, {write("ab"), cut()}},
    {"CutAtTheStartReplacesAndWritesAnew", false, {cut(), write("new"), cut()}},
    {"SeekBackThenCut", false, {write("abcdef"), seek(2, SeekOrigin::start), cut()}},
    {"SeekPastTheEndThenCutGrowsTheFile", false, {seek(14, SeekOrigin::start), cut()}},
    {"SeekFromTheEndThenWrite", false, {seek(-3, SeekOrigin::end), write("xyz!"), cut()}},
    {"ReadThenCut", false, {read(4), cut()}},
    {"ReadPastTheEndThenCut", false, {read(40), seek(-1, SeekOrigin::current), cut()}},
    {"WriteAfterACutAtTheStart", false, {cut(), write("abc"), seek(1, SeekOrigin::start), cut()}},
    {"DuplicateMovesThePositionUnseen",
     false,
     {duplicate(), write("abcd", 1), cut(0), write("Z", 0)}},
    {"DuplicateCutsAtTheSharedPosition",
     false,
     {duplicate(), read(6, 1), cut(0), seek(0, SeekOrigin::end, 1), write("!", 1)}},
    {"CreatedOverThenWritten", true, {write("fresh"), seek(0, SeekOrigin::start), cut()}},
    {"CreatedOverWrittenAndCutTwice",
     true,
     {write("abc"), cut(), seek(1, SeekOrigin::start), cut()}},
    {"CreatedOverCutAtItsEnd",
     true,
     {write("abcdef"), seek(-2, SeekOrigin::end), write("Q"), cut()}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, HandleKnowledge,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& instance) {
                           return std::string(std::get<0>(instance.param).name) +
                                  (std::get<1>(instance.param) ? "_OnlyRegular" : "_Any");
                         });

// A file opened without waiting keeps O_NONBLOCK only while this process alone has it: a
// standard handle redirected to it, or to a duplicate of its handle, is what a program started
// next inherits, and it gets the file as opened.
TEST(HandleBlocking, AFileGivenToAStandardHandleIsBlockingAgain) {
  for (const bool throughDuplicate : {false, true}) {
    SCOPED_TRACE(throughDuplicate ? "through a duplicate" : "its own handle");
    TempDir temp;
    fs::create_directories(temp.path() / "c" / "pkt");
    fs::create_directories(temp.path() / "z");
    DosPosix dos(DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + (temp.path() / "c").string()},
                                             (temp.path() / "c" / "pkt").string(),
                                             (temp.path() / "z").string()));
    dos.refuseSpecialFiles(true);
    temp.write("c/pkt/in.txt", "input");
    const auto opened = dos.open("IN.TXT", Access::read);
    ASSERT_TRUE(opened.ok());
    const auto given = throughDuplicate ? dos.duplicateHandle(opened.value) : opened;
    ASSERT_TRUE(given.ok());
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    const auto redirected = dos.forceDuplicateHandle(given.value, host::standardInput);
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_TRUE(redirected.ok());
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    if (throughDuplicate) {
      EXPECT_TRUE(dos.close(given.value).ok());
    }
    EXPECT_TRUE(dos.close(opened.value).ok());
  }
}

}  // namespace

namespace {

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A directory that a DOS call resolves once for its checks and its change is given up with the
// call: none is left open after any call, whether it succeeded or not, in one directory or two.
TEST(CallDirectories, NoCallLeavesADescriptorOfItsOwnOpen) {
  TempDir temp;
  fs::create_directories(temp.path() / "c" / "pkt" / "a" / "b");
  fs::create_directories(temp.path() / "z");
  DosPosix dos(DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + (temp.path() / "c").string()},
                                           (temp.path() / "c" / "pkt").string(),
                                           (temp.path() / "z").string()));
  dos.deferFlushes();
  temp.write("c/pkt/one.txt", "1");
  temp.write("c/pkt/a/b/deep.txt", "2");
  temp.write("c/pkt/full.txt", "old contents");
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"rename in one directory", [&] { return dos.rename("ONE.TXT", "TWO.TXT").ok(); }},
      {"rename into another", [&] { return dos.rename("TWO.TXT", "\\THREE.TXT").ok(); }},
      {"rename deep", [&] { return dos.rename("A\\B\\DEEP.TXT", "A\\B\\DEEPER.TXT").ok(); }},
      {"rename of nothing", [&] { return !dos.rename("NONE.TXT", "X.TXT").ok(); }},
      {"delete", [&] { return dos.remove("\\THREE.TXT").ok(); }},
      {"delete deep", [&] { return dos.remove("A\\B\\DEEPER.TXT").ok(); }},
      {"delete of nothing", [&] { return !dos.remove("NONE.TXT").ok(); }},
      {"a copy written, then a file cut and written anew",
       [&] {
         const auto copy = dos.create("COPY.TXT", host::attribute::normal);
         const auto file = dos.open("FULL.TXT", Access::write);
         const bool done = copy.ok() && file.ok() && dos.write(copy.value, bytesOf("c")).ok() &&
                           dos.close(copy.value).ok() && dos.write(file.value, {}).ok() &&
                           dos.write(file.value, bytesOf("new")).ok();
         return file.ok() && dos.close(file.value).ok() && done;
       }},
  };
  // The drive's own directory is kept from the first call on, for every later one.
  ASSERT_TRUE(dos.attributes("ONE.TXT").ok());
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    const std::size_t before = openDescriptors();
    EXPECT_TRUE(call());
    EXPECT_EQ(openDescriptors(), before);
  }
  EXPECT_EQ(temp.read("c/pkt/full.txt"), "new");
}

}  // namespace
