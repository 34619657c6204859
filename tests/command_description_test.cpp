// A line read once into the descriptions of its commands: the word, the operands, the program
// named, the redirections and the pipe, as DOS's interpreter reads them.
#include "shell/command_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::CommandDescription;

// One input line with the fields expected from it. The line is split in two ways at once: keyword
// with arguments for a built-in command, firstWord with tail for a program. "cd\pkt" gives CD and
// "\pkt" by the first split, but "cd\pkt" and an empty tail by the second.
struct Case {
  std::string line;
  // In upper case, while firstWord keeps the case typed. It is empty for "sort2", where a digit
  // follows the letters directly.
  std::string keyword;
  // Blanks are kept as typed and redirections cut out: "echo hi > out.txt" leaves " hi ", and only
  // words drops the blanks.
  std::string arguments;
  std::vector<std::string> words;
  std::string firstWord;
  std::string tail;
  std::string input;
  std::string output;
  // True for ">>", false for ">" and for a line without output redirection.
  bool append;
};

TEST(CommandDescription, AUserLineGivesWordOperandsProgramAndRedirections) {
  const std::vector<Case> cases{
      {"dir /w", "DIR", " /w", {"/w"}, "dir", " /w", "", "", false},
      {"  @@cd\\pkt", "CD", "\\pkt", {"\\pkt"}, "cd\\pkt", "", "", "", false},
      {"echo.", "ECHO", ".", {"."}, "echo.", "", "", "", false},
      {"echo hi > out.txt", "ECHO", " hi ", {"hi"}, "echo", " hi ", "", "out.txt", false},
      {"type<in.txt>>log", "TYPE", "", {}, "type", "", "in.txt", "log", true},
      {"sort2 /r < a", "", " /r ", {"/r"}, "sort2", " /r ", "a", "", false},
      // A word the letters of which name no command: the program's name is the whole word.
      {"pkt\\run.bat one two",
       "PKT",
       "\\run.bat one two",
       {"\\run.bat", "one", "two"},
       "pkt\\run.bat",
       " one two",
       "",
       "",
       false},
  };
  for (const Case& c : cases) {
    const auto commands = shell::parseUserLine(c.line);
    // The fatal checks come first because the result may hold nothing, and front() needs at least
    // one command.
    ASSERT_TRUE(commands) << c.line;
    ASSERT_EQ(commands->size(), 1U) << c.line;
    const CommandDescription& command = commands->front();
    EXPECT_FALSE(command.blank) << c.line;
    EXPECT_FALSE(command.drive) << c.line;
    EXPECT_EQ(command.keyword, c.keyword) << c.line;
    EXPECT_EQ(command.arguments, c.arguments) << c.line;
    EXPECT_EQ(command.words, c.words) << c.line;
    EXPECT_EQ(command.firstWord, c.firstWord) << c.line;
    EXPECT_EQ(command.tail, c.tail) << c.line;
    EXPECT_EQ(command.input, c.input) << c.line;
    EXPECT_EQ(command.output, c.output) << c.line;
    EXPECT_EQ(command.append, c.append) << c.line;
  }
}

TEST(CommandDescription, APipeGivesOneDescriptionPerCommand) {
  const auto commands = shell::parseUserLine("type a.txt | find \"x\" > out");
  ASSERT_TRUE(commands);
  ASSERT_EQ(commands->size(), 2U);
  EXPECT_EQ((*commands)[0].keyword, "TYPE");
  // The redirection belongs to the command it is written with, so the left side of the pipe keeps
  // an empty output.
  EXPECT_EQ((*commands)[0].output, "");
  EXPECT_EQ((*commands)[1].firstWord, "find");
  EXPECT_EQ((*commands)[1].output, "out");
}

TEST(CommandDescription, AMalformedLineHasNoDescription) {
  // Either a redirection lacks its file name, or a pipe has no command on its right, on its left
  // or between two bars.
  for (const char* line : {"echo >", "type <", "dir | ", "| more", "dir || more"}) {
    EXPECT_FALSE(shell::parseUserLine(line)) << line;
  }
}

TEST(CommandDescription, BlankLinesAndDriveDesignators) {
  for (const char* line : {"", "   ", "@", " @@ "}) {
    EXPECT_TRUE(shell::parseLiteralLine(line).blank) << '"' << line << '"';
  }
  // Drives count from zero, so D: is 3 and A: is 0. Blanks and a leading @ are passed over, but
  // text after the colon, as in "d:x", means the line selects no drive.
  EXPECT_EQ(shell::parseLiteralLine(" d: ").drive, 3);
  EXPECT_EQ(shell::parseLiteralLine("@a:").drive, 0);
  EXPECT_FALSE(shell::parseLiteralLine("d:x").drive);
}

TEST(CommandDescription, TheConsoleNamedAsAWordOrAsInputLendsTheTerminal) {
  EXPECT_TRUE(shell::parseUserLine("copy con x.txt")->front().readsConsole);
  EXPECT_TRUE(shell::parseUserLine("sort < con")->front().readsConsole);
  // The name is found behind a plus sign, a directory and an extension, in either case:
  // "x+\dev\CON.txt" still comes down to CON. "console.txt" merely begins with those letters and
  // does not count.
  EXPECT_TRUE(shell::parseUserLine("copy x+\\dev\\CON.txt y")->front().readsConsole);
  EXPECT_FALSE(shell::parseUserLine("copy console.txt x")->front().readsConsole);
}

TEST(CommandDescription, TheProgramsOwnLineIsLiteral) {
  // Here > and | are ordinary characters and stay inside the words. In a user line the same text
  // would be cut at the bar into two commands, the first with its output sent to b.
  const CommandDescription command = shell::parseLiteralLine("ren a>b c|d");
  EXPECT_EQ(command.keyword, "REN");
  EXPECT_EQ(command.words, (std::vector<std::string>{"a>b", "c|d"}));
  EXPECT_EQ(command.output, "");
  EXPECT_EQ(command.input, "");
}

}  // namespace
