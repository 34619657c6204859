// runCommand: what it hands the interpreter, when it raises, and that the drive and
// directory a command leaves stay in force for the program.
#include "rt/command_interpreter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/dos/drive_table.h"
#include "host/dos/posix/dos_posix.h"
#include "rt/run_error.h"
#include "support/fake_dos.h"
#include "support/temp_dir.h"

namespace {

using testing_support::FakeDos;

// Records every start of the interpreter and answers with a chosen status.
class ExecutingDos : public FakeDos {
 public:
  struct Start {
    std::string program;
    std::string tail;
    bool breakChecking;
  };

  host::DosStatus execute(std::string_view program, std::string_view tail) override {
    starts.push_back({std::string(program), std::string(tail), breakCheckingOn});
    if (onExecute) {
      onExecute();
    }
    return answer;
  }

  std::vector<Start> starts;
  host::DosStatus answer;
  std::function<void()> onExecute;
};

std::optional<std::uint16_t> raisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const rt::RunError& failure) {
    return failure.number();
  }
  return std::nullopt;
}

TEST(CommandInterpreterTest, TailAndInterpreterPath) {
  struct Case {
    std::vector<std::string> environment;
    std::string text;
    std::string program;
    std::string tail;
  };
  const std::vector<Case> cases = {
      {{"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM"}, "cd \\PKT", "Z:\\COMMAND.COM", "/C cd \\PKT"},
      {{"COMSPEC=C:\\ONE.COM", "COMSPEC=C:\\TWO.COM"}, "C:", "C:\\ONE.COM", "/C C:"},
      // Only the exact upper-case name counts; without it, the current drive's root.
      {{"comspec=C:\\LOWER.COM", "COMSPECX=C:\\X.COM"}, "ren a b", "\\COMMAND.COM", "/C ren a b"},
      {{}, "cd \\PKT  ", "\\COMMAND.COM", "/C cd \\PKT  "},
      {{"COMSPEC="}, "", "", ""},
  };
  for (const Case& c : cases) {
    ExecutingDos dos;
    dos.environmentEntries = c.environment;
    rt::CommandInterpreter commands(dos);
    commands.runCommand(c.text);
    ASSERT_EQ(dos.starts.size(), 1U) << c.text;
    EXPECT_EQ(dos.starts[0].program, c.program) << c.text;
    EXPECT_EQ(dos.starts[0].tail, c.tail) << c.text;
  }
}

TEST(CommandInterpreterTest, TextOver124BytesRunsNothing) {
  ExecutingDos dos;
  dos.breakCheckingOn = false;
  rt::CommandInterpreter commands(dos);
  commands.setBreakCheckingToRestore(true);
  int handOvers = 0;
  commands.addHandOver([&] { ++handOvers; }, [&] { ++handOvers; });

  EXPECT_EQ(raisedBy([&] { commands.runCommand(std::string(125, 'x')); }),
            rt::error::illegalFunctionCall);
  EXPECT_TRUE(dos.starts.empty());
  EXPECT_EQ(handOvers, 0);
  EXPECT_FALSE(dos.breakCheckingOn);

  commands.runCommand(std::string(124, 'x'));
  ASSERT_EQ(dos.starts.size(), 1U);
  EXPECT_EQ(dos.starts[0].tail.size(), 127U);
}

TEST(CommandInterpreterTest, StartFailuresRaiseAfterTakeBack) {
  struct Case {
    host::DosStatus answer;
    std::optional<std::uint16_t> raised;
  };
  const std::vector<Case> cases = {
      {{host::DosError::none}, std::nullopt},
      {{host::DosError::notEnoughMemory}, rt::error::outOfMemory},
      {{host::DosError::fileNotFound}, rt::error::illegalFunctionCall},
      {{host::DosError::pathNotFound}, rt::error::illegalFunctionCall},
      {{host::DosError::accessDenied}, rt::error::illegalFunctionCall},
      {{host::DosError::badEnvironment}, rt::error::illegalFunctionCall},
      {{host::DosError::badFormat}, rt::error::illegalFunctionCall},
      {{host::DosError::none, host::CriticalError::notReady}, rt::error::illegalFunctionCall},
  };
  for (const Case& c : cases) {
    ExecutingDos dos;
    dos.answer = c.answer;
    rt::CommandInterpreter commands(dos);
    std::vector<std::string> events;
    commands.addHandOver([&] { events.push_back("give console"); },
                         [&] { events.push_back("take console"); });
    commands.addHandOver([&] { events.push_back("give keys"); },
                         [&] { events.push_back("take keys"); });
    dos.onExecute = [&] { events.push_back("execute"); };

    const auto raised = raisedBy([&] { commands.runCommand("cd \\PKT"); });
    EXPECT_EQ(raised, c.raised) << static_cast<int>(c.answer.error);
    EXPECT_NE(raised, rt::error::fileNotFound);
    // The trap sees the failure only once everything is taken back.
    const std::vector<std::string> expected = {"give console", "give keys", "execute", "take keys",
                                               "take console"};
    EXPECT_EQ(events, expected);
  }
}

TEST(CommandInterpreterTest, HookFailureStillTakesBackWhatWasGiven) {
  ExecutingDos dos;
  rt::CommandInterpreter commands(dos);
  std::vector<std::string> events;
  commands.addHandOver([&] { events.push_back("give console"); },
                       [&] { events.push_back("take console"); });
  commands.addHandOver([] { rt::raiseError(rt::error::outOfMemory); },
                       [&] { events.push_back("take keys"); });
  EXPECT_EQ(raisedBy([&] { commands.runCommand("C:"); }), rt::error::outOfMemory);
  EXPECT_TRUE(dos.starts.empty());
  const std::vector<std::string> expected = {"give console", "take console"};
  EXPECT_EQ(events, expected);
}

TEST(CommandInterpreterTest, BreakSettingGoesToTheCommandAndOutlastsIt) {
  ExecutingDos dos;
  dos.breakCheckingOn = false;  // the program runs with checking off
  rt::CommandInterpreter commands(dos);
  commands.setBreakCheckingToRestore(true);  // found on at start-up

  commands.runCommand("C:");
  EXPECT_TRUE(dos.starts.back().breakChecking);
  EXPECT_FALSE(dos.breakCheckingOn);
  EXPECT_TRUE(commands.breakCheckingToRestore());

  // A command that switches checking off leaves it off for the end of the run.
  dos.onExecute = [&] { dos.breakCheckingOn = false; };
  commands.runCommand("break off");
  EXPECT_FALSE(commands.breakCheckingToRestore());
  dos.onExecute = nullptr;
  commands.runCommand("C:");
  EXPECT_FALSE(dos.starts.back().breakChecking);

  // A failed start too: the setting is back to off before the error is raised.
  dos.answer = {host::DosError::fileNotFound};
  EXPECT_EQ(raisedBy([&] { commands.runCommand("C:"); }), rt::error::illegalFunctionCall);
  EXPECT_FALSE(dos.breakCheckingOn);
}

// The real services and the real interpreter, over drives C: and D: in a temporary
// directory; the program starts on D:.
class RealInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* comspec = std::getenv("COMSPEC")) {
      savedComspec_ = comspec;
    }
    ::unsetenv("COMSPEC");
    root_.write("c/PKT/ftp.ext", "041\r\n");
    root_.write("c/PKT/uABC", "packet");
    root_.write("d/ftp.ext", "999\r\n");
    const std::string c = (root_.path() / "c").string();
    const std::string d = (root_.path() / "d").string();
    dos_.emplace(host::DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + c, "BRIXSEL_DRIVE_D=" + d},
                                                   d, BRIXSEL_BINARY_DIR "/z"));
  }

  void TearDown() override {
    if (savedComspec_) {
      ::setenv("COMSPEC", savedComspec_->c_str(), 1);
    } else {
      ::unsetenv("COMSPEC");
    }
  }

  std::string readFile(std::string_view name) {
    const auto opened = dos_->open(name, host::Access::read);
    EXPECT_TRUE(opened.ok()) << name;
    if (!opened.ok()) {
      return {};
    }
    std::vector<std::uint8_t> bytes(64);
    const auto got = dos_->read(opened.value, bytes);
    dos_->close(opened.value);
    return {bytes.begin(), bytes.begin() + got.value};
  }

  testing_support::TempDir root_;
  std::optional<host::DosPosix> dos_;
  std::optional<std::string> savedComspec_;
};

TEST_F(RealInterpreterTest, DriveAndDirectoryOfACommandStayInForce) {
  rt::CommandInterpreter commands(*dos_);
  ASSERT_EQ(dos_->currentDrive(), 3);
  commands.runCommand("C:");
  EXPECT_EQ(dos_->currentDrive(), 2);
  commands.runCommand("cd \\PKT");
  EXPECT_EQ(dos_->currentDirectory(0).value, "PKT");
  // A bare name is now looked up in C:\PKT, not on D: where the program started.
  EXPECT_EQ(readFile("ftp.ext"), "041\r\n");

  commands.runCommand("cd \\NOPE");
  EXPECT_EQ(dos_->currentDirectory(0).value, "PKT");
  EXPECT_EQ(dos_->currentDrive(), 2);
}

TEST_F(RealInterpreterTest, TheRunsCommandLinesDoTheirWork) {
  rt::CommandInterpreter commands(*dos_);
  commands.runCommand("C:");
  commands.runCommand("cd \\PKT");
  root_.write("c/PKT/r.bat", "@ECHO OFF\r\nren uABC. uABC.041\r\n");
  commands.runCommand("call r.bat");
  EXPECT_EQ(root_.read("c/PKT/uABC.041"), "packet");
  root_.write("c/PKT/ftpext.old", "old");
  commands.runCommand("if exist ftpext.old del ftpext.old");
  commands.runCommand("copy ftp.ext ftpext.old");
  EXPECT_EQ(root_.read("c/PKT/ftpext.old"), "041\r\n");
}

TEST_F(RealInterpreterTest, OnlyTheFirst124BytesAreRun) {
  rt::CommandInterpreter commands(*dos_);
  commands.runCommand("C:");
  // Blanks after a directory are the interpreter's to ignore, so both would select C:\PKT.
  std::string text = "cd \\PKT";
  text.resize(125, ' ');
  EXPECT_EQ(raisedBy([&] { commands.runCommand(text); }), rt::error::illegalFunctionCall);
  EXPECT_EQ(dos_->currentDirectory(0).value, "");
  text.resize(124);
  commands.runCommand(text);
  EXPECT_EQ(dos_->currentDirectory(0).value, "PKT");
}

TEST_F(RealInterpreterTest, InterpreterThatCannotStartRaises5) {
  root_.write("c/TEXT.COM", "not a program");
  for (const char* comspec :
       {"C:\\NOFILE.COM", "C:\\NODIR\\COMMAND.COM", "C:\\TEXT.COM", "C:\\PKT", "Q:\\COMMAND.COM"}) {
    ::setenv("COMSPEC", comspec, 1);
    rt::CommandInterpreter commands(*dos_);
    EXPECT_EQ(raisedBy([&] { commands.runCommand("C:"); }), rt::error::illegalFunctionCall)
        << comspec;
    EXPECT_EQ(dos_->currentDrive(), 3) << comspec;
  }
}

TEST_F(RealInterpreterTest, AnotherProgramAsInterpreterReportsNothing) {
  std::filesystem::copy_file("/bin/true", root_.path() / "d/OTHER.COM");
  ::setenv("COMSPEC", "D:\\OTHER.COM", 1);
  rt::CommandInterpreter commands(*dos_);
  commands.runCommand("C:");
  EXPECT_EQ(dos_->currentDrive(), 3);
}

}  // namespace
