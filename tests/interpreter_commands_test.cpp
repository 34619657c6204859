// The interpreter's internal commands as a user meets them at the prompt: the text printed
// and the tree left behind, for each case of a table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/shell_fixture.h"

namespace {

using testing_support::ShellFixture;
using testing_support::Tree;

using Case = testing_support::ShellCase;

class CommandCase : public ::testing::TestWithParam<Case> {};

TEST_P(CommandCase, GivesTheDosResult) { testing_support::expectDosResult(GetParam()); }

const Tree someFiles{{"a.txt", "alpha\r\n"}, {"sub/", ""}};
// What "/?" and HELP show for DEL, whichever name asks.
const std::string deleteHelp =
    "Deletes one or more files.\r\n\r\nDEL [drive:][path]name [/P]\r\nERASE [drive:][path]name "
    "[/P]\r\n\r\n  name  the file or files; * and ? match several, and a directory stands for\r\n"
    "        every file in it.\r\n  /P    asks before deleting each file.\r\n\r\nDeleting "
    "every file of a directory (*.*) asks for a confirmation first.\r\n";

// A /? behind a file name still asks for help, so a.txt is not deleted; echo differs and prints it
// once other text comes first.
INSTANTIATE_TEST_SUITE_P(
    Help, CommandCase,
    ::testing::Values(Case{"slash question mark shows the help and does nothing",
                           someFiles,
                           {"del a.txt /?"},
                           deleteHelp},
                      Case{"help by an alias", someFiles, {"help erase"}, deleteHelp},
                      Case{"echo prints a later /? as text",
                           someFiles,
                           {"echo use /? for help"},
                           "use /? for help\r\n"},
                      Case{"help for no command",
                           someFiles,
                           {"help frob"},
                           "No help is available for that command\r\n"}));

// In the set row the name is typed in lower case and found as %GREETING%. An unset name gives
// nothing, so the same s.bat prints "Hello, world" first and ", world" once greeting is cleared.
INSTANTIATE_TEST_SUITE_P(
    Simple, CommandCase,
    ::testing::Values(
        Case{"set, and %NAME% in a batch file",
             {{"s.bat", "@echo %GREETING%, %NONE%world\r\n"}},
             {"set greeting=Hello", "s", "set greeting=", "s"},
             "Hello, world\r\n, world\r\n"},
        Case{"set without = is a syntax error", someFiles, {"set name"}, "Syntax error\r\n"},
        Case{"path shows, sets in upper case and clears",
             someFiles,
             {"path ;", "path", "path c:\\bin;d:\\", "path"},
             "No Path\r\nPATH=C:\\BIN;D:\\\r\n"},
        Case{"prompt codes",
             someFiles,
             {"prompt $n$g$q$$$b$l[$p]", "cd sub", "ver", "prompt"},
             "\r\nBrixsel DOS Version 5.00\r\n"},
        Case{"vol",
             someFiles,
             {"vol", "vol q:"},
             "\r\n Volume in drive C has no label\r\nInvalid drive specification\r\n"},
        Case{"pause reads one key", someFiles, {"pause"}, "Press any key to continue . . .\r\n"}));

TEST(PromptTest, CodesAreWorkedOut) {
  ShellFixture shell(someFiles);
  // Worked out piece by piece: $n gives the drive letter, $g >, $q =, $$ a single $, $b |, $l <,
  // $p the current path and $_ a new line; the final x is plain text.
  shell.run({"prompt $n$g$q$$$b$l[$p]$_x", "cd sub"});
  // The typed exit ends the interactive run, which would otherwise go on asking for lines.
  shell.io().typed = {"exit"};
  shell.io().output.clear();
  shell.interpreter().runInteractive();
  EXPECT_EQ(shell.io().output, "C>=$|<[C:\\SUB]\r\nx");
}

// A host program on a drive, found through PATH as DOS finds programs.
class ProgramTest : public ::testing::Test {
 protected:
  // TOOL.EXE is a program of this host that shows its arguments and GREETING, and ends
  // with 3.
  ProgramTest()
      : shell({{"bin/tool.bat", "@echo the batch file\r\n"},
               {"bin/other.bat", "@echo other %1\r\n"},
               {"sub/", ""}}) {
    // Lands beside tool.bat in the directory the shell sees as C:\BIN, so a bare "tool" has two
    // candidates and shows which extension is tried first.
    std::filesystem::copy_file(BRIXSEL_REPORT_ARGUMENTS,
                               shell.directory().path() / "bin" / "tool.exe");
  }
  ShellFixture shell;
};

TEST_F(ProgramTest, RunsWithTheTailAndSetsErrorLevel) {
  // The two blanks between one and two act as a single separator. An exit code of 3 satisfies
  // errorlevel 3 but not 4, since the condition means that level or higher.
  const std::string output =
      shell.run({"set PATH=C:\\BIN", "set greeting=hi", "tool one  two > sub\\out.txt",
                 "if errorlevel 3 echo three", "if errorlevel 4 echo four", "other x",
                 "call other y", "nothing"});
  EXPECT_EQ(output, "three\r\nother x\r\nother y\r\nBad command or file name\r\n");
  // Still 3 after two batch files and an unknown name: neither resets it.
  EXPECT_EQ(shell.interpreter().errorLevel(), 3);
  EXPECT_EQ(shell.tree().at("sub/out.txt"), "2:one:two:hi\n");
}

// A Windows program gets the tail whole and splits it itself, so quotes hold a blank; a Linux
// program gets the tail's words, as a DOS program's start-up code reads them.
TEST_F(ProgramTest, QuotesInTheTailAreTheProgramsOwnOnWindows) {
  shell.run({"set PATH=C:\\BIN", R"(tool one "two three" > out.txt)"});
#ifdef _WIN32
  EXPECT_EQ(shell.tree().at("out.txt"), "2:one:two three:\n");
#else
  EXPECT_EQ(shell.tree().at("out.txt"), "3:one:\"two:\n");
#endif
}

TEST_F(ProgramTest, CurrentDirectoryComesFirstAndComBeforeExeBeforeBat) {
  // A typed extension is binding: tool.bat runs the batch file although tool.exe lies beside it,
  // and tool.com finds nothing instead of falling back. Bare tool, run from the root, is found
  // through PATH as tool.exe.
  const std::string output = shell.run({"set PATH=C:\\BIN", "cd bin", "tool.bat", "cd \\",
                                        "tool > out.txt", "bin\\tool.bat", "tool.com"});
  EXPECT_EQ(output, "the batch file\r\nthe batch file\r\nBad command or file name\r\n");
  // No arguments were given and GREETING is not set in this test, so the fields after the count
  // are empty.
  EXPECT_EQ(shell.tree().at("out.txt"), "0:::\n");
}

TEST(HelpTest, ListsEveryCommandOfTheTable) {
  ShellFixture shell;
  const std::string listing = shell.run({"help"});
  for (const char* name :
       {"CALL", "CD", "COPY", "DEL", "DIR", "ECHO", "EXIT", "IF", "MD", "RD", "REN", "TYPE"}) {
    // The line break before and the blank behind demand an entry at the start of a line, so CD is
    // not met by a longer word.
    EXPECT_NE(listing.find(std::string("\r\n") + name + " "), std::string::npos) << name;
  }
}

}  // namespace
