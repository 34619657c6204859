// The printer LPT1 as BRIXSEL_LPT1 names it: a file appended to, a command piped into, and
// every way a printer can fail without stopping the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "host/printer/posix/printer_posix.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// The file is written between construction and the first print(), so an opening at construction
// would fail the existence check, and one that truncated would lose "earlier". The inner block
// destroys the printer before the file is read back.
TEST(Printer, AFileIsOpenedAtTheFirstTextAndAppendedTo) {
  TempDir dir;
  const std::string path = (dir.path() / "lpt1.txt").string();
  {
    host::PrinterPosix printer(path);
    EXPECT_FALSE(dir.exists("lpt1.txt")) << "nothing is opened before it is needed";
    dir.write("lpt1.txt", "earlier\r\n");
    printer.print("one\r\n");
    printer.print("two\r\n");
  }
  EXPECT_EQ(dir.read("lpt1.txt"), "earlier\r\none\r\ntwo\r\n");
}

TEST(Printer, ACommandGetsTheTextOnItsInput) {
  TempDir dir;
  const std::string path = (dir.path() / "printed").string();
  // A leading '|' makes the rest a command instead of a file name. The single quotes keep the path
  // one word for the shell.
  host::PrinterPosix printer("|cat > '" + path + "'");
  printer.print("copied\r\n");
  printer.print("text\r\n");
  // The read below relies on this call to end cat's input and wait for it to finish; otherwise the
  // file could still be short or absent.
  printer.close();
  EXPECT_EQ(dir.read("printed"), "copied\r\ntext\r\n");
}

TEST(Printer, TheEnvironmentNamesIt) {
  TempDir dir;
  const std::string path = (dir.path() / "named").string();
  ::setenv(host::Printer::environmentVariable, path.c_str(), 1);
  // The printer is a temporary, destroyed at the end of this statement, so nothing holds the file
  // open when it is read.
  host::PrinterPosix::fromEnvironment().print("x");
  ::unsetenv(host::Printer::environmentVariable);
  EXPECT_EQ(dir.read("named"), "x");
  host::PrinterPosix::fromEnvironment().print("nowhere");  // unset: no printer at all
}

// A SIGPIPE that was blocked during a write but never taken back stays pending, and would end the
// process once unblocked. Surviving the writes is therefore not enough, and the tests ask for this
// too.
bool sigpipePending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

// None of these may stop, end or hold the process; what they cannot take is dropped.
struct FailingPrinter {
  const char* name;
  std::string target;  // "@" stands for the test's directory
};

// GoogleTest finds this by argument-dependent lookup and shows the row readably in its messages,
// instead of dumping the struct's bytes.
void PrintTo(const FailingPrinter& printer, std::ostream* out) {
  *out << printer.name << ' ' << ::testing::PrintToString(printer.target);
}

class PrinterThatFails : public ::testing::TestWithParam<FailingPrinter> {};

TEST_P(PrinterThatFails, NeverStopsTheRun) {
  TempDir dir;
  // Nobody opens the reading end, so a plain blocking open for writing would wait here for ever.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  std::string target = GetParam().target;
  if (const auto at = target.find('@'); at != std::string::npos) {
    target.replace(at, 1, dir.path().string());
  }
  host::PrinterPosix printer(target);
  const std::string lot(256 * 1024, 'x');  // more than any pipe holds
  // The rounds span about 200 ms: "|true" has normally ended before the later ones, which then
  // meet a broken pipe, while "|sleep 1" is still running with its input unread, where a blocking
  // write would hang.
  for (int round = 0; round < 4; ++round) {
    printer.print(lot);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a command may end meanwhile
  }
  printer.close();
  EXPECT_FALSE(sigpipePending());
}

// The last argument turns each row's name into the test's suffix, so names must be unique and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(Printer, PrinterThatFails,
                         ::testing::Values(FailingPrinter{"aDirectory", "@"},
                                           FailingPrinter{"aMissingDirectory", "@/missing/lpt1"},
                                           FailingPrinter{"aDeviceNobodyListensTo", "@/fifo"},
                                           FailingPrinter{"aCommandThatEndsAtOnce", "|true"},
                                           FailingPrinter{"aCommandThatDoesNotRead", "|sleep 1"},
                                           FailingPrinter{"aCommandThatCannotRun",
                                                          "|/nonexistent/lp"},
                                           FailingPrinter{"anEmptyCommand", "|"}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
