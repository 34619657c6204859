// The interpreter's file commands against what DOS leaves behind: each case of
// fixtures/dos_commands.txt (trees recorded from a real DOS shell) runs as a batch file over a
// fresh drive C:, and the tree it leaves and the texts it prints are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One case of the fixture. loadCases builds it with positional braces, the name first and then
// five empty lists, so a field added or moved here has to be matched there.
struct DosCase {
  std::string name;
  std::vector<std::string> files;        // "PATH TEXT"
  std::vector<std::string> directories;  // "PATH"
  std::vector<std::string> lines;
  std::vector<std::string> expected;  // texts the output holds
  std::vector<std::string> tree;
};

// Named in test output by its name alone.
void PrintTo(const DosCase& dosCase, std::ostream* out) { *out << dosCase.name; }

std::string unescape(std::string_view text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\' || at + 1 == text.size()) {
      bytes += text[at];
      continue;
    }
    const char next = text[++at];
    if (next == 'r') {
      bytes += '\r';
    } else if (next == 'n') {
      bytes += '\n';
    } else if (next == 'x' && at + 2 < text.size()) {
      // Here at is on the x, so both digits must lie within the text: a cut-off \x4 falls to the
      // last branch and gives x4. std::stoi throws when the two characters hold no number.
      bytes += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
      at += 2;
    } else {
      bytes += next;
    }
  }
  return bytes;
}

std::string escape(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    // Plain char may be signed: byte 0xe9 would then be negative and be printed as ffffffe9
    // instead of e9.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\\') {
      text += "\\\\";
    } else if (byte < 32 || byte > 126) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      text += code;
    } else {
      text += c;
    }
  }
  return text;
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return text;
}

std::vector<DosCase> loadCases() {
  std::ifstream in(fs::path(__FILE__).parent_path() / "fixtures" / "dos_commands.txt",
                   std::ios::binary);
  std::vector<DosCase> cases;
  // Between tree and end, lines are taken as they are, so one that starts with # or with a keyword
  // such as file is tree content there.
  bool inTree = false;
  for (std::string line; std::getline(in, line);) {
    const std::size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (inTree) {
      if (line == "end") {
        inTree = false;
      } else {
        cases.back().tree.push_back(line);
      }
    } else if (word == "case") {
      cases.push_back(DosCase{rest, {}, {}, {}, {}, {}});
    } else if (cases.empty() || word.empty() || word.starts_with('#')) {
      continue;
    } else if (word == "file") {
      cases.back().files.push_back(rest);
    } else if (word == "dir") {
      cases.back().directories.push_back(rest);
    } else if (word == "run") {
      cases.back().lines.push_back(rest);
    } else if (word == "expect") {
      // Expected texts are decoded here, file texts when the test writes them, and run lines not
      // at all, so a backslash in a command stays a path separator.
      cases.back().expected.push_back(unescape(rest));
    } else if (word == "tree") {
      inTree = true;
    }
  }
  return cases;
}

// The tree as the fixture writes it: names upper case, sorted, contents escaped.
std::vector<std::string> treeOf(const fs::path& root) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = upper(fs::relative(entry.path(), root).generic_string());
    if (path == "RUN.BAT") {
      continue;
    }
    if (entry.is_directory()) {
      lines.push_back("d " + path);
      continue;
    }
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::string line = "f " + path + " " + escape(bytes.str());
    // An empty file gives "f A.TXT " and loses the separator here. Blanks that end a file's
    // contents go the same way, so the recorded line must have none either.
    while (line.ends_with(' ')) {
      line.pop_back();
    }
    lines.push_back(line);
  }
  // The iterator's order is unspecified. Sorting makes the lists comparable and puts the
  // directories, marked d, before the files, marked f.
  std::sort(lines.begin(), lines.end());
  return lines;
}

class DosCommands : public ::testing::TestWithParam<DosCase> {};

TEST_P(DosCommands, LeaveTheTreeDosLeaves) {
  const DosCase& dosCase = GetParam();
  testing_support::TempDir drive;
  for (const std::string& directory : dosCase.directories) {
    fs::create_directories(drive.path() / directory);
  }
  for (const std::string& file : dosCase.files) {
    const std::size_t blank = file.find(' ');
    drive.write(file.substr(0, blank),
                blank == std::string::npos ? "" : unescape(file.substr(blank + 1)));
  }
  // Without this the interpreter would print the command lines too, and an expected text could be
  // found in a command instead of in its output.
  std::string batch = "@echo off\r\n";
  for (const std::string& line : dosCase.lines) {
    batch += line + "\r\n";
  }
  drive.write("run.bat", batch);

  testing_support::ChildRun run;
  run.arguments = {BRIXSEL_INTERPRETER, "/C", "run.bat"};
  run.environment = {"BRIXSEL_DRIVE_C=" + drive.path().string(), "PATH=/usr/bin:/bin"};
  run.directory = drive.path();
  const testing_support::ChildResult result = testing_support::runChild(run);

  EXPECT_EQ(treeOf(drive.path()), dosCase.tree) << result.output;
  for (const std::string& text : dosCase.expected) {
    EXPECT_NE(result.output.find(text), std::string::npos)
        << "missing \"" << escape(text) << "\" in:\n"
        << result.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixture, DosCommands, ::testing::ValuesIn(loadCases()),
                         [](const ::testing::TestParamInfo<DosCase>& param) {
                           // Test names may hold only letters, digits and underscores, and must be
                           // unique, so two cases named a-b and a_b would clash.
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
