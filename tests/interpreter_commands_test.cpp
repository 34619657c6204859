// The interpreter's internal commands as a user meets them at the prompt: the text printed
// and the tree left behind, for each case of a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/shell_fixture.h"

namespace {

using testing_support::ShellFixture;
using testing_support::Tree;

struct Case {
  const char* title;
  Tree files;
  std::vector<std::string> lines;
  std::string output;
  Tree after = {};  // empty: the same as `files`
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.title; }

class CommandCase : public ::testing::TestWithParam<Case> {};

TEST_P(CommandCase, GivesTheDosResult) {
  const Case& c = GetParam();
  ShellFixture shell(c.files);
  EXPECT_EQ(shell.run(c.lines), c.output);
  EXPECT_EQ(shell.tree(), c.after.empty() ? c.files : c.after);
}

const Tree someFiles{{"a.txt", "alpha\r\n"}, {"sub/", ""}};

INSTANTIATE_TEST_SUITE_P(
    Help, CommandCase,
    ::testing::Values(
        Case{"slash question mark shows the help and does nothing",
             someFiles,
             {"del a.txt /?"},
             "Deletes one or more files.\r\n\r\nDEL [drive:][path]name [/P]\r\nERASE "
             "[drive:][path]name "
             "[/P]\r\n\r\n  name  the file or files; * and ? match several, and a directory "
             "stands for\r\n        every file in it.\r\n  /P    asks before deleting each "
             "file.\r\n\r\nDeleting every file of a directory (*.*) asks for a confirmation "
             "first.\r\n"},
        Case{"help by an alias",
             someFiles,
             {"help erase"},
             "Deletes one or more files.\r\n\r\nDEL [drive:][path]name [/P]\r\nERASE "
             "[drive:][path]name "
             "[/P]\r\n\r\n  name  the file or files; * and ? match several, and a directory "
             "stands for\r\n        every file in it.\r\n  /P    asks before deleting each "
             "file.\r\n\r\nDeleting every file of a directory (*.*) asks for a confirmation "
             "first.\r\n"},
        Case{"echo prints a later /? as text",
             someFiles,
             {"echo use /? for help"},
             "use /? for help\r\n"},
        Case{"help for no command",
             someFiles,
             {"help frob"},
             "No help is available for that command\r\n"}));

TEST(HelpTest, ListsEveryCommandOfTheTable) {
  ShellFixture shell;
  const std::string listing = shell.run({"help"});
  for (const char* name :
       {"CALL", "CD", "COPY", "DEL", "DIR", "ECHO", "EXIT", "IF", "MD", "RD", "REN", "TYPE"}) {
    EXPECT_NE(listing.find(std::string("\r\n") + name + " "), std::string::npos) << name;
  }
}

}  // namespace
