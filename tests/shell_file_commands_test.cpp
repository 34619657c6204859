// DIR's listing, and the questions DEL and COPY ask, as a user meets them in brixcmd.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ChildResult;
using testing_support::ChildRun;

// Runs the built interpreter as a child process in PKT, below a temporary directory that stands
// for drive C:. Each test gets the same small tree, sends one /C line or a few typed lines through
// run(), then compares the output with DOS wording and looks at the host directory to see what
// changed. Steps within a test share that tree, so a later step works on what an earlier one left.
class ShellFileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // DIR's totals rest on these contents: ftp.ext is 5 bytes and uabc.041 is 17, which make the
    // 22 bytes the listing test expects.
    dir_.write("PKT/ftp.ext", "041\r\n");
    dir_.write("PKT/uabc.041", "packet number one");
    std::filesystem::create_directories(dir_.path() / "PKT" / "OLD");
  }

  [[nodiscard]] ChildResult run(std::vector<std::string> arguments, std::string input = {}) const {
    ChildRun child;
    child.arguments = {BRIXSEL_INTERPRETER};
    child.arguments.insert(child.arguments.end(), arguments.begin(), arguments.end());
    // TZ is fixed so that the times DIR prints agree with the UTC stamps given to touch().
    child.environment = {"BRIXSEL_DRIVE_C=" + dir_.path().string(), "PATH=/usr/bin:/bin", "TZ=UTC"};
    child.directory = dir_.path() / "PKT";
    child.input = std::move(input);
    return testing_support::runChild(child);
  }

  [[nodiscard]] ChildResult commandLine(const std::string& line) const {
    // The switch and the line go as one argument, so spaces within the line reach the interpreter
    // as they were written.
    return run({"/C " + line});
  }

  // The command goes through the host's shell within single quotes, so neither the stamp nor the
  // path may hold a quote. A failed ASSERT here leaves this helper and marks the test failed, but
  // the calling test goes on.
  void touch(const std::string& relative, const char* stamp) const {
    const std::string command =
        "touch -d '" + std::string(stamp) + "' '" + (dir_.path() / relative).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  testing_support::TempDir dir_;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The stamps cover both halves of the clock and the hour after midnight: 15:07 shows as 3:07p,
// 09:30 as 9:30a and 00:05 as 12:05a. Years keep two digits, so 1999 becomes 99.
TEST_F(ShellFileCommands, DirListsInTheColumnsDosUses) {
  touch("PKT/ftp.ext", "2026-12-24 15:07 UTC");
  touch("PKT/uabc.041", "1999-01-02 00:05 UTC");
  touch("PKT/OLD", "2026-12-24 09:30 UTC");
  const ChildResult result = commandLine("dir");
  EXPECT_TRUE(contains(result.output,
                       "\r\n Volume in drive C has no label\r\n Directory of C:\\PKT\r\n\r\n"
                       ".            <DIR>         "))
      << result.output;
  EXPECT_TRUE(contains(result.output, "\r\nFTP      EXT             5 12-24-26   3:07p\r\n"))
      << result.output;
  EXPECT_TRUE(contains(result.output, "\r\nOLD          <DIR>         12-24-26   9:30a\r\n"))
      << result.output;
  EXPECT_TRUE(contains(result.output, "\r\nUABC     041            17 01-02-99  12:05a\r\n"))
      << result.output;
  // Directories count as files here: the two dot entries, FTP.EXT, OLD and UABC.041 make 5, while
  // the bytes are 5 + 17 = 22.
  EXPECT_TRUE(contains(result.output, "\r\n        5 file(s)             22 bytes\r\n"))
      << result.output;
  EXPECT_TRUE(contains(result.output, " bytes free\r\n")) << result.output;
}

TEST_F(ShellFileCommands, DirSwitchesChooseAndOrderTheEntries) {
  dir_.write("PKT/OLD/uabc.040", "an older packet of more bytes");
  struct Case {
    const char* line;
    // Looked for as a part of the output, so a row with several names holds their order and that
    // nothing stands between them. With /a:-d, for example, OLD may not come between FTP.EXT and
    // UABC.041.
    const char* expected;
  } const cases[] = {
      {"dir /b", "FTP.EXT\r\nOLD\r\nUABC.041\r\n"},
      {"dir /b /a:-d", "FTP.EXT\r\nUABC.041\r\n"},
      {"dir /b /ad", "OLD\r\n"},
      {"dir /b /o:-n", "UABC.041\r\nOLD\r\nFTP.EXT\r\n"},
      {"dir /b /o", "OLD\r\nFTP.EXT\r\nUABC.041\r\n"},
      {"dir /b /os", "OLD\r\nFTP.EXT\r\nUABC.041\r\n"},
      {"dir/b/l uabc", "uabc.041\r\n"},
      {"dir /b /s *.04?", "C:\\PKT\\UABC.041\r\nC:\\PKT\\OLD\\UABC.040\r\n"},
      {"dir /w", "[.]             [..]            FTP.EXT         [OLD]           UABC.041"},
      {"dir nothing.txt", "\r\nFile not found\r\n"},
      {"dir /x", "Invalid switch\r\n"},
  };
  for (const Case& one : cases) {
    const ChildResult result = commandLine(one.line);
    EXPECT_TRUE(contains(result.output, one.expected)) << one.line << ":\n" << result.output;
  }
  const ChildResult tree = commandLine("dir /s");
  EXPECT_TRUE(contains(tree.output, " Directory of C:\\PKT\\OLD\r\n")) << tree.output;
  EXPECT_TRUE(contains(tree.output, "     Total files listed:\r\n")) << tree.output;
}

// The steps build on each other: "n" keeps both files, /p then takes "y" for FTP.EXT and "n" for
// UABC.041, and the last step removes the file that is left. Each input is the command, its
// answers and an exit.
TEST_F(ShellFileCommands, DeletingEveryFileAsksFirst) {
  const ChildResult refused = run({}, "del *.*\nn\nexit\n");
  EXPECT_TRUE(
      contains(refused.output, "All files in directory will be deleted!\r\nAre you sure (Y/N)?"))
      << refused.output;
  EXPECT_TRUE(dir_.exists("PKT/ftp.ext"));

  const ChildResult eachAsked = run({}, "del *.* /p\ny\nn\nexit\n");
  EXPECT_TRUE(contains(eachAsked.output, "C:\\PKT\\FTP.EXT,    Delete (Y/N)?")) << eachAsked.output;
  EXPECT_FALSE(dir_.exists("PKT/ftp.ext"));
  EXPECT_TRUE(dir_.exists("PKT/uabc.041"));

  EXPECT_EQ(run({}, "del old\ny\nexit\n").exitCode, 0);
  // A directory's name stands for the files in it, so "del ." empties PKT but leaves the
  // subdirectory OLD.
  EXPECT_EQ(run({}, "del .\ny\nexit\n").exitCode, 0);
  EXPECT_FALSE(dir_.exists("PKT/uabc.041"));
  EXPECT_TRUE(dir_.exists("PKT/OLD"));
}

// One plain name is looked up once for both questions DEL has (a directory? which file?):
// every kind of answer still gets DEL's own words.
TEST_F(ShellFileCommands, DeletingOnePlainName) {
  struct Case {
    std::string line;
    std::string output;
    std::string gone;  // the file the line removes, if any
  };
  for (const Case& c : std::vector<Case>{
           {"del ftp.ext", "", "PKT/ftp.ext"},
           {"del FTP.EXT", "", "PKT/ftp.ext"},
           {"del ftp.ext ", "", "PKT/ftp.ext"},
           {"del \\pkt\\ftp.ext", "", "PKT/ftp.ext"},
           {"del missing.txt", "File not found\r\n", ""},
           {"del nowhere\\ftp.ext", "File not found\r\n", ""},
           {"del nul", "Access denied - NUL\r\n", ""},
           {"del old", "All files in directory will be deleted!\r\nAre you sure (Y/N)?", ""},
       }) {
    // Written again for each row, since the row before may have deleted it.
    dir_.write("PKT/ftp.ext", "041\r\n");
    // The "n" is there for the row that names a directory; the other rows ask nothing.
    const ChildResult result = run({"/C " + c.line}, "n\n");
    // Compared as a prefix, because the answer may be shown after the question. An empty
    // expectation would match whatever was printed, which is why the check below asks for no
    // output at all.
    EXPECT_EQ(result.output.substr(0, c.output.size()), c.output) << c.line;
    if (c.output.empty()) {
      EXPECT_EQ(result.output, "") << c.line;
    }
    // An empty "gone" means the file must still be there, so both sides are true for a kept file
    // and false for a deleted one.
    EXPECT_EQ(dir_.exists("PKT/ftp.ext"), c.gone.empty()) << c.line;
  }
}

// The target holds 040 and the source 041, so the content tells whether the copy took place. A /C
// line replaces without asking and a typed line asks; /y silences the typed one and /-y makes the
// /C one ask.
TEST_F(ShellFileCommands, CopyAsksBeforeReplacingOnlyWhereDosDoes) {
  dir_.write("PKT/ftpext.old", "040\r\n");
  // The program's own backup line never waits for an answer.
  const ChildResult fromProgram = commandLine("copy ftp.ext ftpext.old");
  EXPECT_EQ(fromProgram.output, "        1 file(s) copied\r\n");
  EXPECT_EQ(dir_.read("PKT/ftpext.old"), "041\r\n");

  dir_.write("PKT/ftpext.old", "040\r\n");
  const ChildResult refused = run({}, "copy ftp.ext ftpext.old\nn\nexit\n");
  EXPECT_TRUE(contains(refused.output, "Overwrite C:\\PKT\\FTPEXT.OLD (Yes/No/All)?"))
      << refused.output;
  EXPECT_TRUE(contains(refused.output, "        0 file(s) copied")) << refused.output;
  EXPECT_EQ(dir_.read("PKT/ftpext.old"), "040\r\n");

  // No fresh target is needed here, as the refused copy has just been shown to leave 040 in place.
  const ChildResult forced = run({}, "copy /y ftp.ext ftpext.old\nexit\n");
  EXPECT_FALSE(contains(forced.output, "Overwrite")) << forced.output;
  EXPECT_EQ(dir_.read("PKT/ftpext.old"), "041\r\n");

  dir_.write("PKT/ftpext.old", "040\r\n");
  const ChildResult asked = run({"/C copy ftp.ext ftpext.old /-y"}, "y\n");
  EXPECT_TRUE(contains(asked.output, "(Yes/No/All)?")) << asked.output;
  EXPECT_EQ(dir_.read("PKT/ftpext.old"), "041\r\n");
}

TEST_F(ShellFileCommands, WildcardNamesFollowTheCaseOfThePattern) {
  EXPECT_EQ(commandLine("ren uabc.0?? uabc.1??").output, "");
  EXPECT_EQ(commandLine("copy *.ext *.bak").exitCode, 0);
  EXPECT_TRUE(dir_.exists("PKT/uabc.141"));
  EXPECT_TRUE(dir_.exists("PKT/ftp.bak"));
}

}  // namespace
