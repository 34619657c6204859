// Whole runs over a real packet tree in which the counter file fails in ways a real machine
// rarely shows on demand (no free handle just for it, a failure that creating the file does
// not cure): the recovery rules must create the counter only when there is none, and a step
// they ran again that fails the same way once more ends in the fatal report.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/program.h"
#include "host/dos/drive_table.h"
#include "host/dos/posix/dos_posix.h"
#include "host/process/program_exec.h"
#include "host/terminal/video_memory.h"
#include "support/faulty_dos.h"
#include "support/temp_dir.h"

namespace {

using host::Access;
using host::DosError;
using testing_support::TempDir;

// Which open or create of the counter file fails, by the call's access (nullopt: a create).
using CounterFault = std::function<std::optional<DosError>(std::optional<Access>)>;

// The program's own DOS over the tree, with the counter file's opens and creates failing as a
// test says, and standard output kept (as redirected) so that the report can be read.
class CounterFaultDos : public testing_support::FaultyDos {
 public:
  CounterFaultDos(host::Dos& inner, CounterFault fault)
      : FaultyDos(inner), fault_(std::move(fault)) {}

  std::string output;
  int counterCreates = 0;

  host::DosResult<host::Handle> open(std::string_view path, Access access) override {
    if (isCounter(path)) {
      countCounterCall();
      if (const auto error = fault_(access)) {
        return {0, {*error}};
      }
    }
    return FaultyDos::open(path, access);
  }
  host::DosResult<host::Handle> create(std::string_view path, std::uint8_t attrs) override {
    if (isCounter(path)) {
      countCounterCall();
      ++counterCreates;
      if (const auto error = fault_(std::nullopt)) {
        return {0, {*error}};
      }
    }
    return FaultyDos::create(path, attrs);
  }
  host::DosResult<std::uint16_t> write(host::Handle handle,
                                       std::span<const std::uint8_t> from) override {
    if (handle == host::standardOutput) {
      output.append(reinterpret_cast<const char*>(from.data()), from.size());
      return {static_cast<std::uint16_t>(from.size()), {}};
    }
    return FaultyDos::write(handle, from);
  }
  void directConsoleOutput(std::string_view bytes) override { output += bytes; }
  host::DosResult<std::uint16_t> deviceInformation(host::Handle) override {
    return {0, {}};  // both standard handles redirected to files
  }

 private:
  static bool isCounter(std::string_view path) { return path.ends_with("\\FTP.EXT"); }
  // The rules must give up long before this: without that, they retry for ever.
  void countCounterCall() {
    if (++counterCalls_ > 20) {
      throw std::logic_error("the counter file is tried again and again");
    }
  }

  CounterFault fault_;
  int counterCalls_ = 0;
};

class RecoveryFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.write("brixsel.cfg", "C:\r\n\\PKT\r\nABC\r\n");
    tree.write("PKT/uABC", "packet\r\n");
  }

  int run(const CounterFault& fault) {
    host::DosPosix real(host::DriveTable::fromEnvironment({}, tree.path().string(),
                                                          std::string(BRIXSEL_BINARY_DIR) + "/z"));
    real.startProgramsWith(host::hostPrograms());
    dos.emplace(real, fault);
    host::MemoryVideo video;
    return app::runProgram(*dos, video);
  }

  [[nodiscard]] bool shown(const std::string& text) const {
    return dos->output.find(text) != std::string::npos;
  }

  TempDir tree;
  std::optional<CounterFaultDos> dos;
};

// A counter that is there but cannot be opened for reading is not "missing": no 000 over it.
TEST_F(RecoveryFaults, ExistingCounterThatCannotBeOpenedIsNeverReset) {
  struct Case {
    DosError reading;
    std::string report;
  };
  const Case cases[] = {
      {DosError::noFreeHandle, "Too many files in line 0 of module BRIXSEL  at address "},
      {DosError::generalFailure, "Path/File access error in line 0 of module BRIXSEL  at address "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    tree.write("PKT/ftp.ext", "041\r\n");
    const int code = run([&](std::optional<Access> access) -> std::optional<DosError> {
      if (access == Access::read) {
        return c.reading;
      }
      return std::nullopt;
    });
    EXPECT_EQ(code, 2) << dos->output;
    EXPECT_TRUE(shown(c.report)) << dos->output;
    EXPECT_FALSE(shown("Creating missing file")) << dos->output;
    EXPECT_EQ(tree.read("PKT/ftp.ext"), "041\r\n");
    EXPECT_EQ(tree.read("PKT/uABC"), "packet\r\n");
  }
}

TEST_F(RecoveryFaults, RetriedStepFailingAgainEndsInTheFatalReport) {
  const std::string fileNotFound = "Unrecoverable error-- 53 \r\n\r\nFile not found in line 0";

  SCOPED_TRACE("row 4: the created counter still cannot be opened for reading");
  int code = run([](std::optional<Access> access) -> std::optional<DosError> {
    if (access == Access::read) {
      return DosError::fileNotFound;
    }
    return std::nullopt;
  });
  EXPECT_EQ(code, 2) << dos->output;
  EXPECT_EQ(dos->counterCreates, 1);
  EXPECT_TRUE(shown("Creating missing file.....\r\n")) << dos->output;
  EXPECT_TRUE(shown(fileNotFound)) << dos->output;
  EXPECT_EQ(tree.read("PKT/ftp.ext"), "000\r\n");
  EXPECT_EQ(tree.read("PKT/uABC"), "packet\r\n");

  SCOPED_TRACE("row 3: the counter cannot be opened for writing, whatever the backup");
  tree.write("PKT/ftp.ext", "041\r\n");
  code = run([](std::optional<Access> access) -> std::optional<DosError> {
    if (access != Access::read) {
      return DosError::fileNotFound;
    }
    return std::nullopt;
  });
  EXPECT_EQ(code, 2) << dos->output;
  EXPECT_EQ(dos->counterCreates, 2);
  EXPECT_TRUE(shown(fileNotFound)) << dos->output;
  EXPECT_EQ(tree.read("PKT/ftpext.old"), "555\r\n");
  EXPECT_EQ(tree.read("PKT/ftp.ext"), "041\r\n");
  EXPECT_EQ(tree.read("PKT/uABC.041"), "packet\r\n");
}

}  // namespace
