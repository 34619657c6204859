// The interpreter as a user meets it: started in a directory over drive C:, given a command
// line or typed lines, printing its answers.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ChildResult;
using testing_support::ChildRun;
using testing_support::runChild;

// Starts the built interpreter in PKT on a temporary drive C:, either with one /C line or with
// lines typed on its input, and judges it by exit code, exact output and the files left behind.
// start() only prepares a run, so a test can still change its environment, directory or input
// before runChild() starts it; commandLine() and typed() do both steps for the plain cases.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mixed case and the missing extension matter: tests name this file as "uABC." and "uabc."
    // and must reach it both ways.
    dir_.write("PKT/uABC", "packet");
    dir_.write("PKT/ftp.ext", "041\r\n");
  }

  [[nodiscard]] ChildRun start(std::vector<std::string> arguments) const {
    ChildRun run;
    run.arguments = {BRIXSEL_INTERPRETER};
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    // PATH has to stay the last entry, since the batch search test replaces it through back().
    run.environment = {"BRIXSEL_DRIVE_C=" + dir_.path().string(), "PATH=/usr/bin:/bin"};
    run.directory = dir_.path() / "PKT";
    return run;
  }

  // "brixcmd /C line", as the program runs it.
  [[nodiscard]] ChildResult commandLine(const std::string& line) const {
    return runChild(start({"/C " + line}));
  }

  // "brixcmd" with lines typed on standard input.
  [[nodiscard]] ChildResult typed(const std::string& lines) const {
    ChildRun run = start({});
    run.input = lines;
    return runChild(run);
  }

  testing_support::TempDir dir_;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The dot at the end of "uABC." stands for an empty extension, so it names the host file uABC,
// which has no dot.
TEST_F(ShellTest, RenameGivesThePacketItsNumber) {
  const ChildResult result = commandLine("ren uABC. uABC.041");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_FALSE(dir_.exists("PKT/uABC"));
  EXPECT_EQ(dir_.read("PKT/uABC.041"), "packet");
}

TEST_F(ShellTest, BatchFileThatNeverEndsIsRefused) {
  // Reading this file to its end would go on without end, so the interpreter has to give up by
  // itself and answer as for an unknown command.
  std::filesystem::create_symlink("/dev/zero", dir_.path() / "PKT" / "x.bat");
  const ChildResult result = commandLine("call x.bat");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(contains(result.output, "Bad command or file name")) << result.output;
}

// A batch file is found by the open that reads it: whatever is no readable file under a
// batch file's name is passed over for the next place, as a search by attributes passes it.
TEST_F(ShellTest, BatchSearchPassesOverWhatIsNoFile) {
  // PKT, the current directory, is searched before PATH. A directory called r.bat and a link to
  // nowhere called gone.bat stand in the way there, and the search must reach the files of the
  // same names in BIN.
  dir_.write("BIN/r.bat", "@echo from bin\r\n");
  dir_.write("BIN/gone.bat", "@echo gone from bin\r\n");
  std::filesystem::create_directory(dir_.path() / "PKT" / "r.bat");
  std::filesystem::create_symlink("nowhere", dir_.path() / "PKT" / "gone.bat");
  dir_.write("PKT/own.bat", "@echo own\r\n");
  struct Case {
    std::string line;
    std::string output;
  };
  // A name with a path is looked for in that place alone: \bin\r runs, while \pkt\r meets the
  // directory and ends as a bad command although BIN has an r.bat.
  for (const Case& c : std::vector<Case>{
           {"r", "from bin\r\n"},
           {"R.BAT", "from bin\r\n"},
           {"gone", "gone from bin\r\n"},
           {"own", "own\r\n"},
           {"Own.Bat", "own\r\n"},
           {"\\bin\\r", "from bin\r\n"},
           {"nothere", "Bad command or file name\r\n"},
           {"\\pkt\\r", "Bad command or file name\r\n"},
       }) {
    ChildRun run = start({"/C " + c.line});
    // Replaces the host's PATH entry from start() with one in DOS form, on the drive the test has
    // set up.
    run.environment.back() = "PATH=C:\\BIN";
    EXPECT_EQ(runChild(run).output, c.output) << c.line;
  }
}

TEST_F(ShellTest, RenameComplaintsChangeNothing) {
  dir_.write("PKT/uABC.041", "older");
  // Both names are typed in another case than the files have. If case counted, the taken name
  // would be missed and the older packet could be lost.
  const ChildResult taken = commandLine("REN uabc. UABC.041");
  EXPECT_TRUE(contains(taken.output, "Duplicate file name or file not found\r\n")) << taken.output;
  EXPECT_EQ(dir_.read("PKT/uABC"), "packet");
  EXPECT_EQ(dir_.read("PKT/uABC.041"), "older");

  const ChildResult missing = commandLine("ren uXYZ. uXYZ.041");
  EXPECT_EQ(missing.output, "Duplicate file name or file not found\r\n");
  EXPECT_EQ(missing.exitCode, 0);
}

TEST_F(ShellTest, BackupCommandsReplaceTheOldBackup) {
  // The upper-case name on the host must be found by the lower-case name in the command, both by
  // IF EXIST and by DEL.
  dir_.write("PKT/FTPEXT.OLD", "stale");
  const ChildResult deleted = commandLine("if exist ftpext.old del ftpext.old");
  EXPECT_EQ(deleted.output, "");
  EXPECT_FALSE(dir_.exists("PKT/FTPEXT.OLD"));

  const ChildResult copied = commandLine("copy ftp.ext ftpext.old");
  EXPECT_EQ(copied.output, "        1 file(s) copied\r\n");
  EXPECT_EQ(dir_.read("PKT/ftpext.old"), "041\r\n");

  // Nothing to delete the second time: IF EXIST keeps DEL from complaining.
  EXPECT_EQ(commandLine("if exist nothing.old del nothing.old").output, "");
}

TEST_F(ShellTest, CopyOfAMissingFileSaysSoAndMakesNothing) {
  std::filesystem::remove(dir_.path() / "PKT/ftp.ext");
  const ChildResult result = commandLine("copy ftp.ext ftpext.old");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "File not found - ftp.ext\r\n        0 file(s) copied\r\n");
  // An empty target left behind would look like a backup, so a missing source must not lead to
  // one.
  EXPECT_FALSE(dir_.exists("PKT/ftpext.old"));
}

TEST_F(ShellTest, CopyIntoADirectoryAndNeverOntoItself) {
  std::filesystem::create_directory(dir_.path() / "SAVE");
  EXPECT_EQ(commandLine("copy ftp.ext \\save").output, "        1 file(s) copied\r\n");
  EXPECT_EQ(dir_.read("SAVE/ftp.ext"), "041\r\n");

  // Four ways to name the source as its own target: another case, no target at all, its directory
  // through "..", and a full path with a "." in it. Each must be noticed before the target is
  // created, since creating it would empty the source; the content check shows that this did not
  // happen.
  for (const std::string line : {"copy ftp.ext FTP.EXT", "copy ftp.ext", "copy ftp.ext ..\\pkt",
                                 "copy ftp.ext c:\\PKT\\.\\ftp.ext"}) {
    const ChildResult result = commandLine(line);
    EXPECT_EQ(result.output, "File cannot be copied onto itself\r\n        0 file(s) copied\r\n")
        << line;
    EXPECT_EQ(dir_.read("PKT/ftp.ext"), "041\r\n") << line;
  }
}

TEST_F(ShellTest, DeleteMatchesWildcards) {
  dir_.write("PKT/a.tmp", "");
  dir_.write("PKT/B.TMP", "");
  dir_.write("PKT/c.txt", "");
  EXPECT_EQ(commandLine("del *.tmp").output, "");
  EXPECT_FALSE(dir_.exists("PKT/a.tmp"));
  EXPECT_FALSE(dir_.exists("PKT/B.TMP"));
  EXPECT_TRUE(dir_.exists("PKT/c.txt"));
  // ERASE does the same work as DEL. The pattern finds nothing because the line before removed
  // both .tmp files, and c.txt does not match.
  EXPECT_EQ(commandLine("erase ?.tmp").output, "File not found\r\n");
}

// The whole dialogue is compared: each typed line is shown after the prompt, and an empty line
// precedes the next prompt. A refused directory or drive leaves the current one as it was. There
// is no exit line, so the last prompt is the one that meets the end of the input.
TEST_F(ShellTest, DirectoryCommands) {
  const ChildResult result = typed(
      "cd\n"
      "cd \\NOPE\n"
      "cd\n"
      "cd ..\n"
      "chdir pkt\n"
      "cd\n"
      "q:\n"
      "cd\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output,
            "C:\\PKT>cd\r\nC:\\PKT\r\n\r\n"
            "C:\\PKT>cd \\NOPE\r\nInvalid directory\r\n\r\n"
            "C:\\PKT>cd\r\nC:\\PKT\r\n\r\n"
            "C:\\PKT>cd ..\r\n\r\n"
            "C:\\>chdir pkt\r\n\r\n"
            "C:\\PKT>cd\r\nC:\\PKT\r\n\r\n"
            "C:\\PKT>q:\r\nInvalid drive specification\r\n\r\n"
            "C:\\PKT>cd\r\nC:\\PKT\r\n\r\n"
            "C:\\PKT>\r\n");
}

TEST_F(ShellTest, EchoOffScriptRunsQuietly) {
  dir_.write("PKT/r.bat", "@ECHO OFF\r\nren uABC. uABC.041\r\n");
  const ChildResult result = commandLine("call r.bat");
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(dir_.read("PKT/uABC.041"), "packet");
}

// While echo is on, a line is shown after an empty line and the prompt; "@" hides its own line,
// and "echo off" is itself still shown. Afterwards "echo." prints an empty line, a bare "echo"
// tells the state, and the label prints nothing.
TEST_F(ShellTest, BatchLinesEchoUntilEchoOff) {
  dir_.write("PKT/show.bat",
             "rem shown\r\n"
             "@echo hidden line\r\n"
             "echo off\r\n"
             "echo quiet\r\n"
             "echo.\r\n"
             "echo\r\n"
             ":label\r\n");
  const ChildResult result = commandLine("show");
  EXPECT_EQ(result.output,
            "\r\nC:\\PKT>rem shown\r\n"
            "hidden line\r\n"
            "\r\nC:\\PKT>echo off\r\n"
            "quiet\r\n"
            "\r\n"
            "ECHO is off\r\n");
}

// CALL comes back to the line after it. A batch file named without CALL takes the place of the one
// that names it, so the last line of outer.bat is not reached.
TEST_F(ShellTest, CallReturnsAndANamedBatchDoesNot) {
  dir_.write("PKT/inner.bat", "@echo inner\r\n");
  dir_.write("PKT/outer.bat",
             "@echo off\r\n"
             "call inner\r\n"
             "echo after call\r\n"
             "inner.bat\r\n"
             "echo never\r\n");
  EXPECT_EQ(commandLine("outer").output, "inner\r\nafter call\r\ninner\r\n");
}

// Every CALL nests one level deeper, so without a limit this would not end. Reaching the limit
// prints a message and still gives exit code 0.
TEST_F(ShellTest, SelfCallingBatchEnds) {
  dir_.write("PKT/self.bat", "@call self\r\n");
  const ChildResult result = commandLine("self");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(contains(result.output, "Insufficient memory\r\n")) << result.output;
}

TEST_F(ShellTest, TypedLinesRedirectAndPipe) {
  // In the first line b is a command, not a file, and c receives its output. As b is unknown, its
  // complaint goes to the screen, c is made but stays empty, and no file b appears.
  const ChildResult result = typed(
      "echo a|b>c\n"
      "if exist ftp.ext echo x > made.txt\n"
      "type ftp.ext|type\n");
  EXPECT_TRUE(contains(result.output, "echo a|b>c\r\nBad command or file name\r\n"))
      << result.output;
  // The space before ">" belongs to the echoed text, hence "x " and not "x".
  EXPECT_EQ(dir_.read("PKT/made.txt"), "x \r\n");
  EXPECT_EQ(dir_.read("PKT/c"), "");
  EXPECT_TRUE(dir_.exists("PKT/ftp.ext"));
  EXPECT_FALSE(dir_.exists("PKT/b"));
}

TEST_F(ShellTest, TypeAndUnknownCommands) {
  // Byte 0x1A ends a text file for TYPE, so what follows must not be shown. The literal is split
  // after it because the "a" and "f" of "after" are hex digits and would be read as part of the
  // escape.
  dir_.write("PKT/note.txt",
             "one\r\ntwo\r\n\x1a"
             "after end");
  const ChildResult result = typed("TYPE note.txt\nFROBNIZ\nbrixsel\nif 1==1 echo x\n");
  EXPECT_TRUE(contains(result.output, "TYPE note.txt\r\none\r\ntwo\r\n\r\n")) << result.output;
  EXPECT_FALSE(contains(result.output, "after end"));
  EXPECT_TRUE(contains(result.output, "FROBNIZ\r\nBad command or file name\r\n"));
  EXPECT_TRUE(contains(result.output, "brixsel\r\nBad command or file name\r\n"));
  EXPECT_TRUE(contains(result.output, "if 1==1 echo x\r\nx\r\n"));
}

TEST_F(ShellTest, AnswersFromAPipeShowAsDosShowsThem) {
  dir_.write("PKT/sub/a.txt", "a");
  // Each PAUSE takes the line after it, x and then y, as its key; left unread, they would be run
  // as commands. The second PAUSE has its message sent to nul, so it shows nothing.
  const ChildResult result =
      typed("echo off\r\npause\r\nx\r\npause > nul\r\ny\r\necho y| del sub\r\n");
  // PAUSE takes its key unseen; a question's answer read from a pipe is shown with its line end.
  EXPECT_EQ(result.output,
            "C:\\PKT>echo off\r\npause\r\nPress any key to continue . . .\r\npause > nul\r\n"
            "echo y| del sub\r\nAll files in directory will be deleted!\r\n"
            "Are you sure (Y/N)?y\r\n\r\n");
  EXPECT_FALSE(dir_.exists("PKT/sub/a.txt"));
}

// The copy after exit must stay unread, which the missing ftpext.old shows.
TEST_F(ShellTest, ExitEndsTheSession) {
  const ChildResult result = typed("exit\ncopy ftp.ext ftpext.old\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "C:\\PKT>exit\r\n");
  EXPECT_FALSE(dir_.exists("PKT/ftpext.old"));
}

TEST_F(ShellTest, BreakStopsTheBatchFile) {
  // The batch file names itself without CALL, so it starts over instead of nesting and runs until
  // it is stopped.
  dir_.write("PKT/loop.bat", "@echo looping\r\n@loop\r\n");
  ChildRun run = start({"/C loop"});
  // The signal goes out once this text has appeared, so that it meets a running batch file and not
  // an interpreter that is still starting.
  run.untilOutput = "looping";
  run.onOutput = [](int pid) { ::kill(pid, SIGINT); };
  const ChildResult result = runChild(run);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  // Nobody is there to answer the question: the batch file ends.
  EXPECT_TRUE(result.output.ends_with("looping\r\n^C\r\nTerminate batch job (Y/N)? Y\r\n"))
      << result.output.substr(0, 200);
}

TEST_F(ShellTest, UsageAndBadDrives) {
  EXPECT_EQ(runChild(start({"/K", "cd"})).exitCode, 1);

  ChildRun outside = start({"/C cd"});
  // This takes the place of the whole environment from start(), so D: is the one drive given. It
  // covers PKT alone, and the directory "/" lies outside it; the run must then end with code 4 and
  // name the setting.
  outside.environment = {"BRIXSEL_DRIVE_D=" + (dir_.path() / "PKT").string()};
  outside.directory = "/";
  const ChildResult result = runChild(outside);
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_TRUE(contains(result.output, "BRIXSEL_DRIVE_")) << result.output;
}

TEST_F(ShellTest, ArgumentsOfAUserAreOneCommandLine) {
  // The switch is in lower case and the words come as separate arguments; they must be put
  // together again as "ren uABC. uABC.041".
  const ChildResult result = runChild(start({"/c", "ren", "uABC.", "uABC.041"}));
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(dir_.exists("PKT/uABC.041"));
}

}  // namespace

namespace {

TEST_F(ShellTest, SlashCEndsWithTheLastErrorLevel) {
  dir_.write("PKT/fail.exe", "#!/bin/sh\nexit 7\n");
  // The host runs the script only with its execute permission set, which owner_all includes.
  std::filesystem::permissions(dir_.path() / "PKT" / "fail.exe", std::filesystem::perms::owner_all);
  EXPECT_EQ(commandLine("fail").exitCode, 7);
  // The redirection must not replace the program's exit code with its own result.
  EXPECT_EQ(commandLine("fail > nul").exitCode, 7);
  EXPECT_EQ(commandLine("echo x").exitCode, 0);
}

}  // namespace
