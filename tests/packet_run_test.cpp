// Whole runs of the program on real packet trees, without a terminal: the counter step as the
// file sees it, the failures that must leave the counter as it was, and bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

class PacketRun : public ::testing::Test {
 protected:
  // A tree as the ordinary run has it: C:\brixsel.cfg naming C:, \PKT and the packet ABC.
  void makeTree(const std::string& config, const std::string& counter = "041\r\n") {
    dir().write("brixsel.cfg", config);
    dir().write("PKT/uABC", "packet\r\n");
    if (!counter.empty()) {
      dir().write("PKT/ftp.ext", counter);
    }
  }

  testing_support::ChildResult run(const std::string& input = "",
                                   const std::vector<std::string>& settings = {}) {
    testing_support::ChildRun child;
    child.arguments = {BRIXSEL_PROGRAM};
    child.environment = testing_support::environmentWithoutSettings();
    child.environment.insert(child.environment.end(), settings.begin(), settings.end());
    child.directory = dir().path();
    child.input = input;
    return testing_support::runChild(child);
  }

  // Each case of a table gets a tree of its own.
  TempDir& dir() { return *tree; }
  void freshTree() { tree = std::make_unique<TempDir>(); }

  std::unique_ptr<TempDir> tree = std::make_unique<TempDir>();
};

constexpr const char* kOrdinaryConfig = "C:\r\n\\PKT\r\nABC\r\n";

TEST_F(PacketRun, OrdinaryRunRenamesThePacketAndAdvancesTheCounter) {
  makeTree(kOrdinaryConfig);
  const auto result = run();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(dir().exists("PKT/uABC.041"));
  EXPECT_FALSE(dir().exists("PKT/uABC"));
  EXPECT_FALSE(dir().exists("PKT/r.bat"));
  EXPECT_EQ(dir().read("PKT/ftp.ext"), "042\r\n");
  EXPECT_EQ(dir().read("PKT/ftpext.old"), "041\r\n");
  EXPECT_NE(result.output.find("Your packet, UABC, is about to be renamed to UABC.041\r\n"),
            std::string::npos);
}

TEST_F(PacketRun, CounterStepAsTheFileSeesIt) {
  struct Case {
    std::string old;
    std::string next;
  };
  const Case cases[] = {{"000", "001"},   {"999", "000"},    {"", "001"},
                        {"-5", "0-4"},    {"&HFFFF", "000"}, {" 7", "008"},
                        {"1 000", "000"}, {"12%", "013"},    {"32766", "000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old);
    freshTree();
    makeTree(kOrdinaryConfig, c.old + "\r\nsecond line\r\n");
    const auto result = run();
    EXPECT_EQ(dir().read("PKT/ftp.ext"), c.next + "\r\n");
    // Texts with blanks or none at all make a ren line the interpreter refuses; that is its
    // business, and the counter still advances, but the exit code tells the packet kept its
    // name.
    if (!c.old.empty() && c.old.find(' ') == std::string::npos) {
      EXPECT_EQ(result.exitCode, 0) << result.output;
      EXPECT_TRUE(dir().exists("PKT/uABC." + c.old.substr(0, 3))) << result.output;
    } else {
      EXPECT_EQ(result.exitCode, 5) << result.output;
      EXPECT_TRUE(dir().exists("PKT/uABC")) << result.output;
    }
  }
}

// A counter that cannot advance ends in the report and keeps the counter file as it was.
TEST_F(PacketRun, CounterThatCannotAdvanceKeepsTheCounterFile) {
  struct Case {
    std::string old;
    int error;
    std::string message;
  };
  const Case cases[] = {
      {"32767", 6, "Overflow"},   {"1e5", 6, "Overflow"},         {"32767.5", 6, "Overflow"},
      {"1e400", 6, "Overflow"},   {"12.5%", 13, "Type mismatch"}, {"1e2%", 13, "Type mismatch"},
      {"%", 13, "Type mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old);
    freshTree();
    const std::string counter = c.old + "\r\n";
    makeTree(kOrdinaryConfig, counter);
    const auto result = run();
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_EQ(dir().read("PKT/ftp.ext"), counter);
    EXPECT_EQ(dir().read("PKT/ftpext.old"), counter);
    const std::string expected = "Unrecoverable error-- " + std::to_string(c.error) + " \r\n\r\n" +
                                 c.message + " in line 0 of module BRIXSEL  at address ";
    EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
  }
}

TEST_F(PacketRun, BadInputGetsAClearResultAndLosesNothing) {
  struct Case {
    const char* name;
    std::string config;
    std::string counter;
    int exitCode;
    std::string shown;  // part of what the run prints
    bool packetRenamed;
  };
  const std::string longDir = "\\" + std::string(121, 'D');
  const Case cases[] = {
      // The blanks are kept in the names, and the host reads them as padding: \PKT  is \PKT.
      {"trailing blanks are padding", "C:\r\n\\PKT  \r\nABC\r\n", "041\r\n", 0,
       "renamed to UABC.041", true},
      {"workDir over 121 characters", "C:\r\n" + longDir + "\r\nABC\r\n", "041\r\n", 2,
       "Unrecoverable error-- 5 \r\n\r\nIllegal function call", false},
      {"nine-character packet id", "C:\r\n\\PKT\r\nABCDEFGHI\r\n", "041\r\n", 1,
       "Your UABCDEFGHI file missing or in error. Please correct.", false},
      {"forbidden character in the packet id", "C:\r\n\\PKT\r\nA+C\r\n", "041\r\n", 2,
       "Unrecoverable error-- 64 \r\n\r\nBad file name", false},
      {"NUL bytes in the counter", kOrdinaryConfig,
       std::string("0\0"
                   "41\r\n",
                   5),
       0, "renamed to UABC.041", true},
      {"Ctrl-Z ends the counter file", kOrdinaryConfig,
       "04\x1a"
       "1\r\n",
       0, "renamed to UABC.04\r\n", true},
      {"40,000 bytes on one line", kOrdinaryConfig, std::string(40000, '7') + "\r\n", 2,
       "Unrecoverable error-- 5 \r\n\r\nIllegal function call", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshTree();
    makeTree(c.config, c.counter);
    const auto result = run();
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    EXPECT_NE(result.output.find(c.shown), std::string::npos) << result.output;
    EXPECT_EQ(dir().exists("PKT/uABC"), !c.packetRenamed);
    if (!c.packetRenamed) {
      EXPECT_EQ(dir().read("PKT/ftp.ext"), c.counter);
    }
  }
}

// No byte of the counter file becomes a second command or a redirection: a text that would
// make the rename line more than one rename of the packet is refused before r.bat exists.
TEST_F(PacketRun, CounterTextThatIsNoExtensionIsRefusedBeforeTheScript) {
  const std::string texts[] = {
      "041\nDEL uABC.0*",    // a Unix line end: the whole text is one line of the counter file
      "041\n\rDEL uABC.0*",  // a CR straight after an LF belongs to the line too
      "041|DEL uABC.0*",    "041>gone", "041<ftp.ext", "041 > gone",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    freshTree();
    makeTree(kOrdinaryConfig, text + "\r\n");
    dir().write("PKT/uABC.040", "earlier\r\n");
    const auto result = run();
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find("Unrecoverable error-- 64 \r\n\r\nBad file name in line 0"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(dir().read("PKT/uABC"), "packet\r\n");
    EXPECT_EQ(dir().read("PKT/uABC.040"), "earlier\r\n");
    EXPECT_EQ(dir().read("PKT/ftp.ext"), text + "\r\n");
    EXPECT_FALSE(dir().exists("PKT/r.bat"));
    EXPECT_FALSE(dir().exists("PKT/gone"));
    EXPECT_FALSE(dir().exists("PKT/ftpext.old"));
  }
}

// A packet that keeps its name goes on as before (the counter advances, so that the next run
// heals), but the run says so in its exit code instead of 0.
TEST_F(PacketRun, PacketThatKeptItsNameExitsFiveAndTheNextRunHeals) {
  makeTree(kOrdinaryConfig);
  dir().write("PKT/uABC.041", "an older packet\r\n");
  const auto refused = run();
  EXPECT_EQ(refused.exitCode, 5) << refused.output;
  EXPECT_NE(refused.output.find("Duplicate file name or file not found"), std::string::npos)
      << refused.output;
  EXPECT_EQ(dir().read("PKT/uABC"), "packet\r\n");
  EXPECT_EQ(dir().read("PKT/uABC.041"), "an older packet\r\n");
  EXPECT_EQ(dir().read("PKT/ftp.ext"), "042\r\n");

  const auto next = run();
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(dir().read("PKT/uABC.042"), "packet\r\n");
  EXPECT_EQ(dir().read("PKT/ftp.ext"), "043\r\n");
}

// An interpreter of the user's own that runs and exits 127 has been started: its exit status
// is not read, so the run goes on (here in the start directory, as such an interpreter hands
// no directory back, where the packet is missing).
TEST_F(PacketRun, ExternalInterpreterExitingWith127IsNoFailedStart) {
  makeTree(kOrdinaryConfig);
  dir().write("SH127", "#!/bin/sh\nexit 127\n");
  std::filesystem::permissions(dir().path() / "SH127", std::filesystem::perms::owner_all);
  const auto result = run("", {"COMSPEC=C:\\SH127"});
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("Your UABC file missing or in error. Please correct."),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("Illegal function call"), std::string::npos) << result.output;
}

TEST_F(PacketRun, MissingCounterFileIsCreatedAndTheRunGoesOn) {
  makeTree(kOrdinaryConfig, "");
  const auto result = run();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Creating missing file.....\r\n"), std::string::npos);
  EXPECT_TRUE(dir().exists("PKT/uABC.000"));
  EXPECT_EQ(dir().read("PKT/ftp.ext"), "001\r\n");
  EXPECT_EQ(dir().read("PKT/ftpext.old"), "000\r\n");
}

TEST_F(PacketRun, NoConfigurationTouchesNothing) {
  const auto result = run();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("Config file missing or in error. Please correct.\r\n"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir().path()));
}

TEST_F(PacketRun, EmptyDriveLineRunsTheInterpretersPromptThenGoesOn) {
  makeTree("\r\n\\PKT\r\nABC\r\n");
  const auto result = run("exit\n");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("C:\\>"), std::string::npos) << result.output;
  EXPECT_TRUE(dir().exists("PKT/uABC.041"));
}

}  // namespace
