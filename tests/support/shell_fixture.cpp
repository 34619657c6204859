/*
 * Fills a fresh directory with a tree of files, runs command lines over it through one
 * interpreter, and reads the directory back as the same kind of tree, so that a test can compare
 * both text and files. Recorded output is emptied at the start of each run, while the directory,
 * the typed lines still waiting and the interpreter carry over to the next.
 */
#include "support/shell_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/dos/drive_table.h"
#include "host/process/program_exec.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

host::DriveTable driveC(const TempDir& dir, const Tree& files) {
  for (const auto& [name, contents] : files) {
    if (name.ends_with('/')) {
      fs::create_directories(dir.path() / name);
    } else {
      dir.write(name, contents);
    }
  }
  const std::string root = dir.path().string();
  return host::DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + root}, root, "");
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return text;
}

}  // namespace

shell::InputLine RecordingIo::readLine() {
  if (typed.empty()) {
    return {shell::InputLine::Kind::endOfInput, {}};
  }
  std::string line = std::move(typed.front());
  typed.pop_front();
  return {shell::InputLine::Kind::line, std::move(line)};
}

// The directory and the console are declared before the members that use them, so they are built
// first and destroyed last; keep that order in the class.
ShellFixture::ShellFixture(const Tree& files)
    : dos_(host::openHostDos(driveC(dir_, files), host::hostPrograms())),
      interpreter_(*dos_, io_) {}

std::string ShellFixture::run(const std::vector<std::string>& lines) {
  io_.output.clear();
  for (const std::string& line : lines) {
    interpreter_.runUserLine(line);
  }
  return io_.output;
}

Tree ShellFixture::tree() const {
  Tree found;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
    std::string name = lower(fs::relative(entry.path(), dir_.path()).generic_string());
    if (entry.is_directory()) {
      // A directory with something in it shows only through the paths below it: a tree given as
      // "a/" and "a/b" comes back as "a/b" alone.
      if (fs::is_empty(entry.path())) {
        found[name + "/"] = "";
      }
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    found[name] = bytes.str();
  }
  return found;
}

void expectDosResult(const ShellCase& c) {
  ShellFixture shell(c.files);
  shell.io().typed = c.typed;
  EXPECT_EQ(shell.run(c.lines), c.output);
  EXPECT_EQ(shell.tree(), c.after.empty() ? c.files : c.after);
}

}  // namespace testing_support
