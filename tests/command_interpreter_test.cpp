// runCommand: what it hands the interpreter, when it raises, and that the drive and
// directory a command leaves stay in force for the program.
#include "rt/command_interpreter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/in_process_interpreter.h"
#include "host/dos/drive_table.h"
#include "host/dos/posix/dos_posix.h"
#include "host/process/program_exec.h"
#include "host/terminal/video_memory.h"
#include "rt/console.h"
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

  bool isBundledInterpreter(std::string_view program) override { return program == bundled; }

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
  std::string bundled = "Z:\\COMMAND.COM";
};

// The fake DOS with the bundled interpreter on Z:.
class BundledDos : public FakeDos {
 public:
  bool isBundledInterpreter(std::string_view program) override {
    return program == "Z:\\COMMAND.COM";
  }
};

// Records every command carried out inside the program.
class RecordingBuiltIn : public rt::BuiltInInterpreter {
 public:
  void run(std::string_view commandText) override {
    texts.emplace_back(commandText);
    if (onRun) {
      onRun();
    }
  }

  std::vector<std::string> texts;
  std::function<void()> onRun;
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

// The bundled interpreter, named by its path, is carried out inside with the same hand-over
// around it; any other path, or no interpreter built in, starts a program.
TEST(CommandInterpreterTest, TheBundledInterpreterRunsInsideWithTheSameHandOver) {
  struct Case {
    std::vector<std::string> environment;
    bool builtIn;
    std::string text;
    bool inside;
  };
  const std::vector<Case> cases = {
      {{}, true, "cd \\PKT", false},  // "\COMMAND.COM" on the current drive is another file
      {{"COMSPEC=Z:\\COMMAND.COM"}, true, "cd \\PKT", true},
      {{"COMSPEC=Z:\\COMMAND.COM"}, true, "", true},  // the prompt
      {{"COMSPEC=Z:\\COMMAND.COM"}, false, "C:", false},
      {{"COMSPEC=C:\\OTHER.COM"}, true, "C:", false},
  };
  for (const Case& c : cases) {
    ExecutingDos dos;
    dos.environmentEntries = c.environment;
    dos.breakCheckingOn = false;
    rt::CommandInterpreter commands(dos);
    RecordingBuiltIn builtIn;
    if (c.builtIn) {
      commands.setBuiltIn(&builtIn);
    }
    commands.setBreakCheckingToRestore(true);
    std::vector<std::string> events;
    commands.addHandOver([&] { events.push_back("give"); }, [&] { events.push_back("take"); });
    builtIn.onRun = [&] {
      events.push_back(dos.breakCheckingOn ? "run, checking on" : "run, checking off");
      dos.breakCheckingOn = false;  // as BREAK OFF would
    };
    dos.onExecute = [&] { events.push_back("execute"); };

    commands.runCommand(c.text);
    const std::vector<std::string> expected = {"give", c.inside ? "run, checking on" : "execute",
                                               "take"};
    EXPECT_EQ(events, expected) << c.text;
    EXPECT_EQ(builtIn.texts.size(), c.inside ? 1U : 0U);
    EXPECT_EQ(dos.starts.size(), c.inside ? 0U : 1U);
    if (c.inside) {
      EXPECT_EQ(builtIn.texts[0], c.text);
      EXPECT_FALSE(commands.breakCheckingToRestore());  // the command's setting outlasts it
    }
    EXPECT_FALSE(dos.breakCheckingOn);
  }
}

// A NUL cannot travel in a command tail: the text is refused as a failed start, after the
// take-back, inside as outside.
TEST(CommandInterpreterTest, ATextHoldingANulIsRefusedInsideToo) {
  ExecutingDos dos;
  dos.environmentEntries = {"COMSPEC=Z:\\COMMAND.COM"};
  rt::CommandInterpreter commands(dos);
  RecordingBuiltIn builtIn;
  commands.setBuiltIn(&builtIn);
  int taken = 0;
  commands.addHandOver({}, [&] { ++taken; });
  EXPECT_EQ(raisedBy([&] { commands.runCommand(std::string("cd \\PKT\0x", 9)); }),
            rt::error::illegalFunctionCall);
  EXPECT_TRUE(builtIn.texts.empty());
  EXPECT_EQ(taken, 1);
}

// The screen in memory, counting how often it is asked where its cursor is.
class QueryCountingVideo : public host::MemoryVideo {
 public:
  host::ScreenPosition cursor() override {
    ++queries;
    return MemoryVideo::cursor();
  }

  int queries = 0;
};

// A DOS whose file services raise, as running out of memory inside a command would.
class RaisingDos : public BundledDos {
 public:
  explicit RaisingDos(std::function<void()> raise) : raise_(std::move(raise)) {}

  host::DosResult<host::Handle> open(std::string_view, host::Access) override {
    raise_();
    return {};
  }
  host::DosResult<std::uint8_t> attributes(std::string_view) override {
    raise_();
    return {};
  }
  host::DosResult<host::FindEntry> findFirst(std::string_view, std::uint8_t,
                                             host::FindState&) override {
    raise_();
    return {};
  }

 private:
  std::function<void()> raise_;
};

// Nothing a command line can contain ends the program: what a command raises ends that
// command line in the interpreter's words, and the run goes on.
TEST(CommandInterpreterTest, ACommandThatRaisesEndsInTheInterpretersWords) {
  struct Case {
    std::function<void()> raise;
    std::string words;
  };
  const std::vector<Case> cases = {
      {[] { throw std::bad_alloc(); }, "Insufficient memory"},
      {[] { throw std::length_error("too long"); }, "Insufficient memory"},
      {[] { throw std::out_of_range("a fault"); }, "General failure"},
  };
  for (const Case& c : cases) {
    RaisingDos dos(c.raise);
    dos.environmentEntries = {"COMSPEC=Z:\\COMMAND.COM"};
    host::MemoryVideo video;
    rt::Console console(video, dos, /*redirected=*/false);
    rt::CommandInterpreter commands(dos);
    app::InProcessInterpreter inside(dos, console);
    commands.setBuiltIn(&inside);
    console.clearScreen();
    for (const char* line : {"copy ftp.ext ftpext.old", "call r.bat", "if exist a del a"}) {
      EXPECT_EQ(raisedBy([&] { commands.runCommand(line); }), std::nullopt) << line;
    }
    EXPECT_EQ(video.rowText(1).substr(0, c.words.size()), c.words);
  }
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
    dos_->startProgramsWith(host::hostPrograms());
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
    EXPECT_TRUE(dos_->close(opened.value).ok());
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

// Which files are the bundled interpreter: the one Z:\COMMAND.COM is, by any spelling or
// link; a copy is another program, and so is anything that could not be started.
TEST_F(RealInterpreterTest, TheBundledInterpreterIsKnownByItsFile) {
  namespace fs = std::filesystem;
  fs::copy_file(BRIXSEL_INTERPRETER, root_.path() / "c/COPY.COM");
  fs::create_symlink(BRIXSEL_INTERPRETER, root_.path() / "c/LINK.COM");
  root_.write("c/TEXT.COM", "not a program");
  struct Case {
    const char* path;
    bool bundled;
  };
  for (const Case c :
       {Case{"Z:\\COMMAND.COM", true}, Case{"z:\\command.com", true}, Case{"C:\\LINK.COM", true},
        Case{"C:\\COPY.COM", false}, Case{"C:\\TEXT.COM", false}, Case{"C:\\PKT", false},
        Case{"C:\\NOFILE.COM", false}, Case{"Q:\\COMMAND.COM", false},
        Case{"\\COMMAND.COM", false}}) {
    EXPECT_FALSE(dos_->open("C:\\NOFILE.TXT", host::Access::read).ok());
    const std::uint16_t extended = dos_->extendedError();
    EXPECT_EQ(dos_->isBundledInterpreter(c.path), c.bundled) << c.path;
    EXPECT_EQ(dos_->extendedError(), extended) << c.path;
  }
}

// The run's command lines carried out inside the program: the same effects as through the
// interpreter's process, the interpreter's text on the program's screen where the console
// stood, and the console going on below it without asking the screen.
TEST_F(RealInterpreterTest, TheRunsCommandLinesCarriedOutInside) {
  QueryCountingVideo video;
  rt::Console console(video, *dos_, /*redirected=*/false);
  rt::CommandInterpreter commands(*dos_);
  app::InProcessInterpreter inside(*dos_, console);
  commands.setBuiltIn(&inside);
  commands.addHandOver([&] { console.handOver(); }, [&] { console.takeBack(); });
  console.clearScreen();
  console.placeCursor(8, 1);

  commands.runCommand("C:");
  commands.runCommand("cd \\PKT");
  EXPECT_EQ(dos_->currentDrive(), 2);
  EXPECT_EQ(dos_->currentDirectory(0).value, "PKT");
  root_.write("c/PKT/r.bat", "@ECHO OFF\r\nren uABC. uABC.041\r\n");
  commands.runCommand("call r.bat");
  EXPECT_EQ(root_.read("c/PKT/uABC.041"), "packet");
  root_.write("c/PKT/ftpext.old", "old");
  commands.runCommand("if exist ftpext.old del ftpext.old");
  commands.runCommand("copy ftp.ext ftpext.old");
  EXPECT_EQ(root_.read("c/PKT/ftpext.old"), "041\r\n");
  commands.runCommand("cd \\NOPE");
  EXPECT_EQ(dos_->currentDirectory(0).value, "PKT");

  EXPECT_EQ(video.rowText(8).substr(0, 24), "        1 file(s) copied");
  EXPECT_EQ(video.rowText(9).substr(0, 17), "Invalid directory");
  EXPECT_EQ(console.cursor().row, 10);
  EXPECT_EQ(console.cursor().column, 1);
  EXPECT_EQ(video.queries, 0);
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
