// The batch language, redirection, pipes and the devices as a user meets them: the text the
// interpreter prints and the tree it leaves, for each case of a table, against what DOS gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/shell_fixture.h"

namespace {

using testing_support::ShellFixture;
using testing_support::Tree;

using Case = testing_support::ShellCase;

// Runs short batch files and prompt lines through a shell fixture and compares what comes back
// with fixed expected text and, where a case gives one, a file tree. Most cases are table rows: a
// title, the files to start from, the lines to run, the expected output, then optionally the tree
// afterwards and the keys typed. The constant trees hold the batch files and are shared between
// rows, so changing one changes each row that names it. The tests at the end drive ShellFixture
// directly, because they need generated batch text, the program's own line entry or a timed break
// key.
class BatchCase : public ::testing::TestWithParam<Case> {};

TEST_P(BatchCase, GivesTheDosResult) { testing_support::expectDosResult(GetParam()); }

// Takes the tree by value, so the shared constant it is called with stays as it is and only the
// copy changes.
Tree with(Tree files, const Tree& more) {
  for (const auto& [name, contents] : more) {
    // Assignment rather than insertion: a name already in the tree gets the new contents instead
    // of keeping the old.
    files[name] = contents;
  }
  return files;
}

Tree without(Tree files, const std::string& name) {
  files.erase(name);
  return files;
}

// The del sits between the goto and its label, so a goto that merely fell through would show in
// the tree as well as in the text.
const Tree gotoOverDel{{"a.txt", "keep\r\n"},
                       {"g.bat", "@echo off\r\ngoto skip\r\ndel a.txt\r\n:skip\r\necho done\r\n"}};
// The del after the goto catches an interpreter that complains about the label but carries on with
// the next line.
const Tree missingLabel{{"a.txt", "keep\r\n"},
                        {"g.bat", "@echo off\r\ngoto nowhere\r\ndel a.txt\r\n"}};
// Run as "p one two", the first echo sees %0=p, %1=one, %2=two. SHIFT moves everything down by
// one, %0 included, so the second echo starts with "one" and has "two" as %1. In the last line
// each %% becomes a single %, which leaves %1 as text instead of a parameter.
const Tree params{{"p.bat",
                   "@echo off\r\necho %0 [%1] [%2] [%3]\r\nshift\r\necho %0 [%1] [%2]\r\n"
                   "echo 100%% %%1\r\n"}};
// Each condition echoes its own number, so the output tells which ones held. "sub\nul" is the DOS
// test for a directory. Run without a parameter, "if %1==x" becomes "if ==x", a syntax error in
// place of 6, and the lines after it still run.
const Tree conditions{
    {"a.txt", "x"},
    {"sub/", ""},
    {"c.bat",
     "@echo off\r\nif exist a.txt echo 1\r\nif not exist b.txt echo 2\r\n"
     "if exist sub\\nul echo 3\r\nif exist nosuch\\nul echo 4\r\nif \"%1\"==\"\" echo 5\r\n"
     "if %1==x echo 6\r\nif not errorlevel 1 echo 7\r\nif errorlevel 0 echo 8\r\n"
     "if errorlevel x echo 9\r\n"}};
// c.dat must not match the wildcard, while x and y hold no wildcard and pass through as plain
// words, parted by the comma. The variable is written %%f here because a batch file reduces %% to
// %; the case at the prompt uses %f.
const Tree forFiles{{"sub/b.txt", "b"},
                    {"sub/a.txt", "a"},
                    {"sub/c.dat", "c"},
                    {"f.bat", "@echo off\r\nfor %%f in (sub\\*.txt x,y) do echo [%%f]\r\n"}};
const Tree calls{{"outer.bat", "@echo off\r\necho outer %1\r\ncall inner two\r\necho back\r\n"},
                 {"inner.bat", "@echo inner %1\r\n"}};
// ECHO is on for the first line, so it appears after the prompt, and its result follows. The @
// hides the second line. "echo." prints an empty line, a bare "echo" tells the state, and after
// "echo on" the rem is shown again although it prints nothing itself.
const Tree echoing{{"e.bat", "echo hi\r\n@echo off\r\necho.\r\necho\r\necho on\r\nrem x\r\n"}};

INSTANTIATE_TEST_SUITE_P(
    Language, BatchCase,
    ::testing::Values(
        Case{"goto jumps over a del", gotoOverDel, {"g"}, "done\r\n"},
        Case{"goto to a missing label ends the batch file",
             missingLabel,
             {"g"},
             "Label not found\r\n"},
        Case{"parameters, shift and %%",
             params,
             {"p one two"},
             "p [one] [two] []\r\none [two] []\r\n100% %1\r\n"},
        Case{"if in all its forms",
             conditions,
             {"c x"},
             "1\r\n2\r\n3\r\n6\r\n7\r\n8\r\nSyntax error\r\n"},
        Case{"if with an empty parameter",
             conditions,
             {"c"},
             "1\r\n2\r\n3\r\n5\r\nSyntax error\r\n7\r\n8\r\nSyntax error\r\n"},
        Case{"for over wildcards and words",
             forFiles,
             {"f"},
             "[sub\\A.TXT]\r\n[sub\\B.TXT]\r\n[x]\r\n[y]\r\n"},
        Case{"for at the prompt", forFiles, {"for %f in (1 2) do echo %f"}, "1\r\n2\r\n"},
        Case{"call comes back with its own parameters",
             calls,
             {"outer one"},
             "outer one\r\ninner two\r\nback\r\n"},
        Case{"echo on shows each line after the prompt",
             echoing,
             {"e"},
             "\r\nC:\\>echo hi\r\nhi\r\n\r\nECHO is off\r\n\r\nC:\\>rem x\r\n"}));

// A name ending in a slash stands for a directory, here an empty one.
const Tree oneFile{{"a.txt", "alpha\r\n"}, {"sub/", ""}};

// The rows also pin down the order of work: "frob > out.txt" leaves an empty out.txt, so the
// redirection is opened even though the command turns out to be unknown. "type < a.txt" still
// lacks its parameter, since redirected input does not stand in for a file name.
INSTANTIATE_TEST_SUITE_P(
    Redirection, BatchCase,
    ::testing::Values(
        Case{"> creates, >> appends",
             oneFile,
             {"echo one> out.txt", "echo two>>out.txt"},
             "",
             with(oneFile, {{"out.txt", "one\r\ntwo\r\n"}})},
        Case{"> keeps the blank before it, as DOS does",
             oneFile,
             {"echo hi > out.txt"},
             "",
             with(oneFile, {{"out.txt", "hi \r\n"}})},
        Case{"< feeds a command", oneFile, {"type < a.txt"}, "Required parameter missing\r\n"},
        Case{"a pipe hands the text on",
             oneFile,
             {"type a.txt | pause > out.txt"},
             "",
             with(oneFile, {{"out.txt", "Press any key to continue . . .\r\n"}})},
        Case{"del x > nul deletes and prints nothing",
             oneFile,
             {"del a.txt > nul"},
             "",
             without(oneFile, "a.txt")},
        Case{"copy to nul, con and prn writes no file",
             oneFile,
             {"copy a.txt nul", "copy a.txt sub\\prn.txt"},
             "        1 file(s) copied\r\n        1 file(s) copied\r\n"},
        Case{"a redirection without a name", oneFile, {"echo x >"}, "Syntax error\r\n"},
        Case{"input from a missing file", oneFile, {"type < none.txt"}, "File not found\r\n"},
        Case{"an unknown command's complaint stays on the screen",
             oneFile,
             {"frob > out.txt"},
             "Bad command or file name\r\n",
             with(oneFile, {{"out.txt", ""}})}));

// Four brackets show both failures: a run of separators counted as several would leave empty
// brackets in the middle, and a missed separator would join two words. "a<tab>b ,; c" must fill
// exactly three.
const Tree splitting{{"p.bat", "@echo off\r\necho [%1] [%2] [%3] [%4]\r\n"}};
// "set a = b" defines the name "a" plus a blank, with the value blank plus "b". So %a % gives "
// b", while %a% names a variable that was not set and gives nothing.
const Tree blankNames{{"s.bat", "@echo off\r\nset a = b\r\necho [%a %] [%a%]\r\n"}};
// keep.txt lies outside the directory, so a del of sub\*.* that reached too far would be noticed.
const Tree sub{{"sub/a.txt", "a"}, {"sub/b.txt", "b"}, {"keep.txt", "k"}};

// Where DOS and brixcmd used to differ, as DOS documents it (no DOS emulator was at hand to
// record these against): parameters split at the separators of its command line; SET's name
// is everything before "="; REN has one complaint for a name taken and a name not there; a
// line read from a redirection is shown as it is read (its buffered input echoes); PAUSE reads
// its key without showing it.
INSTANTIATE_TEST_SUITE_P(
    AsDos, BatchCase,
    ::testing::Values(
        Case{"parameters split at , ; = as at blanks",
             splitting,
             {"p a,b=c;d"},
             "[a] [b] [c] [d]\r\n"},
        Case{"parameters split at tabs and runs of separators",
             splitting,
             {"p a\tb ,; c"},
             "[a] [b] [c] []\r\n"},
        Case{"set keeps the blanks before = in the name", blankNames, {"s"}, "[ b] []\r\n"},
        Case{"ren of a missing file",
             sub,
             {"ren none.txt x.txt"},
             "Duplicate file name or file not found\r\n"},
        Case{"ren of missing wildcards",
             sub,
             {"ren *.dat *.bak"},
             "Duplicate file name or file not found\r\n"},
        Case{"del's question answered through a pipe shows the answer",
             sub,
             {"echo y| del sub\\*.*"},
             "All files in directory will be deleted!\r\nAre you sure (Y/N)?y\r\n",
             {{"keep.txt", "k"}, {"sub/", ""}}},
        Case{"del's question answered from a file shows the answer",
             with(sub, {{"no.txt", "n\r\n"}}),
             {"del sub < no.txt"},
             "All files in directory will be deleted!\r\nAre you sure (Y/N)?n\r\n"},
        Case{"pause with redirected input shows no key",
             sub,
             {"echo x| pause"},
             "Press any key to continue . . .\r\n"},
        Case{"pause > nul shows nothing", sub, {"pause > nul"}, "", {}, {"x"}}));

// IF ERRORLEVEL n holds for n and everything above it, so the tests must run from high to low:
// with 1 first, the third key would also end at a. An ERRORLEVEL of 3 fails the test for 255,
// passes the one for 3 and prints "took c"; 0 falls through to "broken". This string must stay
// above the trees that append it, because constants in one file are initialised in the order they
// are defined.
const std::string menuLadder =
    "if errorlevel 255 goto bad\r\nif errorlevel 3 goto c\r\nif errorlevel 2 goto b\r\n"
    "if errorlevel 1 goto a\r\necho broken\r\ngoto end\r\n:a\r\necho took a\r\ngoto end\r\n"
    ":b\r\necho took b\r\ngoto end\r\n:c\r\necho took c\r\ngoto end\r\n:bad\r\necho bad\r\n"
    ":end\r\n";
const Tree menu{{"menu.bat", "@echo off\r\nchoice /c:abc Pick one\r\n" + menuLadder}};
// The answers hold a wrong key before the right one: x gives the beep, c is the third key, so the
// ladder takes c.
const Tree fileMenu{{"menu.bat", "@echo off\r\nchoice /C:abc /N Pick: < ans.txt\r\n" + menuLadder},
                    {"ans.txt", "xc\r\n"}};
// With no byte to read, CHOICE must give up with 255 instead of waiting, and the ladder prints
// "bad".
const Tree emptyAnswers{{"menu.bat", "@echo off\r\nchoice /c:abc < ans.txt\r\n" + menuLadder},
                        {"ans.txt", ""}};
// A time of 0 seconds takes the default b at once, so the case needs no typed key and does not
// slow the tests.
const Tree timedMenu{{"menu.bat", "@echo off\r\nchoice /c:abc /t:b,0 Pick\r\n" + menuLadder}};
// With /S, "a" and "A" are two keys. The typed A is the second, so the ladder prints "took b",
// which names the place and not the letter.
const Tree caseMenu{{"menu.bat", "@echo off\r\nchoice /s /c:aA\r\n" + menuLadder}};
const Tree defaultMenu{{"menu.bat", "@echo off\r\nchoice\r\n" + menuLadder}};

// Builds a row whose CHOICE line is refused: the complaint comes first, then "bad" from the
// ladder, which proves ERRORLEVEL 255. The arguments go into the batch file as they stand, so a %
// or > in them would be handled by the batch language before CHOICE saw it. The complaint is given
// without its line end.
Case badChoice(const char* title, const std::string& arguments, const std::string& complaint) {
  const Tree files{{"menu.bat", "@echo off\r\nchoice " + arguments + "\r\n" + menuLadder}};
  return Case{title, files, {"menu"}, complaint + "\r\nbad\r\n"};
}

// CHOICE as DOS 6 documents it: the prompt and the keys, a beep for a wrong key, the key taken
// and the line end, ERRORLEVEL the key's place, 255 for a command line it cannot carry out.
INSTANTIATE_TEST_SUITE_P(
    Choice, BatchCase,
    ::testing::Values(
        Case{"a menu answered from the keyboard, a wrong key first",
             menu,
             {"menu"},
             "Pick one [A,B,C]?\aB\r\ntook b\r\n",
             {},
             {"x", "b"}},
        Case{"the first key", menu, {"menu"}, "Pick one [A,B,C]?A\r\ntook a\r\n", {}, {"A"}},
        Case{"a menu answered from a file, without the keys shown",
             fileMenu,
             {"menu"},
             "Pick:\aC\r\ntook c\r\n"},
        Case{"a file that ends without an answer", emptyAnswers, {"menu"}, "[A,B,C]?\r\nbad\r\n"},
        Case{"the default after the time", timedMenu, {"menu"}, "Pick [A,B,C]?B\r\ntook b\r\n"},
        Case{"case counts with /S", caseMenu, {"menu"}, "[a,A]?\aA\r\ntook b\r\n", {}, {"b", "A"}},
        Case{"Y and N when no keys are given",
             defaultMenu,
             {"menu"},
             "[Y,N]?N\r\ntook b\r\n",
             {},
             {"n"}},
        badChoice("an unknown switch", "/x", "Invalid switch - /x"),
        badChoice("/C without keys",
                  "/c:", "CHOICE: invalid choice switch syntax. Expected form: /C[:]choices"),
        badChoice("a default that is no key", "/c:ab /t:x,5",
                  "CHOICE: Timeout default not in specified (or default) choices."),
        badChoice("a timeout beyond 99 seconds", "/t:y,100",
                  "CHOICE: Incorrect timeout syntax.  Expected form Tc,nn or T:c,nn")));

TEST(Environment, StopsAGrowingVariableWithOutOfEnvironmentSpace) {
  std::string batch = "@echo off\r\nset n=" + std::string(64, 'x') + "\r\n";
  // Twelve doublings of 64 characters would make 262,144, far beyond a DOS environment, so some
  // SET in the row has to be refused. From then on n keeps its last value and each later doubling
  // is refused too.
  for (int doubling = 0; doubling < 12; ++doubling) {
    // The %% in the middle is no escaped percent sign here: read from the left, the text is %n%
    // twice.
    batch += "set n=%n%%n%\r\n";
  }
  // A small variable must still fit after the refusals, and its echo proves that the batch file
  // reached its end.
  batch += "set after=ok\r\necho %after%\r\n";
  ShellFixture shell(Tree{{"grow.bat", batch}});
  const std::string output = shell.run({"grow"});
  EXPECT_TRUE(output.starts_with("Out of environment space\r\n")) << output.substr(0, 200);
  // The refused SETs change nothing, and the batch file goes on.
  EXPECT_TRUE(output.ends_with("Out of environment space\r\nok\r\n")) << output.substr(0, 200);
}

TEST(ProgramLines, StayLiteral) {
  // The program's own lines: no character in them redirects, pipes or separates.
  ShellFixture shell(Tree{{"ftp.ext", "041\r\n"}});
  // ECHO must print the whole text, with no file c read or written.
  shell.interpreter().runLine("echo a|b>c<d&e");
  // The IF itself still works; only what follows its condition is literal. ECHO gets the rest as
  // text, so made.txt is not created and ftp.ext is not deleted.
  shell.interpreter().runLine("if exist ftp.ext echo x > made.txt & del ftp.ext");
  // The bar becomes part of the file name, which is why the complaint names "ftp.ext|more".
  shell.interpreter().runLine("type ftp.ext|more");
  EXPECT_EQ(shell.io().output,
            "a|b>c<d&e\r\nx > made.txt & del ftp.ext\r\nFile not found - ftp.ext|more\r\n");
  EXPECT_EQ(shell.tree(), (Tree{{"ftp.ext", "041\r\n"}}));
}

TEST(ProgramLines, TheirBatchFileIsLiteralToo) {
  // The rename script holds names from the counter file: "12%" stays "12%".
  ShellFixture shell(Tree{{"r.bat", "@ECHO OFF\r\nren uABC. uABC.12%\r\n"}, {"uabc", "p"}});
  // The literal reading has to carry over from this line into the batch file it calls; otherwise
  // the lone % could be taken for the start of a variable.
  shell.interpreter().runLine("call r.bat");
  EXPECT_EQ(shell.io().output, "");
  EXPECT_EQ(shell.tree(),
            (Tree{{"r.bat", "@ECHO OFF\r\nren uABC. uABC.12%\r\n"}, {"uabc.12%", "p"}}));
}

TEST(BreakKey, AsksBeforeEndingTheBatchFile) {
  ShellFixture shell(Tree{{"loop.bat", "@echo off\r\n:again\r\necho looping\r\ngoto again\r\n"}});
  // One answer for each break: the first lets the batch file go on, the second ends it. The loop
  // has no end of its own, so the test finishes only through the second.
  shell.io().typed = {"n", "y"};
  shell.io().breaks = 1;
  shell.io().breakAfterWrites = 6;
  const std::string output = shell.run({"loop"});
  // The question comes before the first "looping", and the line after the "n" shows that the
  // interrupted batch file picks up where it was.
  EXPECT_TRUE(output.starts_with("^C\r\nTerminate batch job (Y/N)? n\r\nlooping\r\n")) << output;
  EXPECT_TRUE(output.ends_with("Terminate batch job (Y/N)? y\r\n")) << output;
}

}  // namespace
