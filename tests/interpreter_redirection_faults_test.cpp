// ">>" over a file whose end cannot be reached: the interpreter must not write from the
// file's start, which would overwrite what ">>" is there to keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/interpreter.h"
#include "support/fake_dos.h"
#include "support/shell_fixture.h"

namespace {

constexpr host::Handle kLog = 7;

// LOG.TXT is there; its seek answers as the test says; what is written to it is kept.
class AppendingDos : public testing_support::FakeDos {
 public:
  host::DosError seekAnswer = host::DosError::none;
  std::string written;
  int creates = 0;
  std::vector<host::Handle> closed;

  host::DosResult<host::Handle> open(std::string_view, host::Access) override { return {kLog, {}}; }
  host::DosResult<host::Handle> create(std::string_view, std::uint8_t) override {
    ++creates;
    return {kLog, {}};
  }
  host::DosResult<std::uint32_t> seek(host::Handle, std::int32_t, host::SeekOrigin) override {
    return {0, {seekAnswer}};
  }
  host::DosResult<std::uint16_t> write(host::Handle handle,
                                       std::span<const std::uint8_t> from) override {
    if (handle != kLog) {
      return FakeDos::write(handle, from);
    }
    written.append(from.begin(), from.end());
    return {static_cast<std::uint16_t>(from.size()), {}};
  }
  host::DosStatus close(host::Handle handle) override {
    closed.push_back(handle);
    return {};
  }
};

TEST(InterpreterRedirectionFaults, AnAppendWhoseEndCannotBeReachedWritesNothing) {
  for (const host::DosError error : {host::DosError::accessDenied, host::DosError::invalidHandle}) {
    AppendingDos dos;
    dos.seekAnswer = error;
    testing_support::RecordingIo io;
    shell::Interpreter interpreter(dos, io);
    interpreter.runUserLine("echo new line>>log.txt");
    EXPECT_EQ(dos.written, "");
    EXPECT_EQ(dos.creates, 0) << "a create would empty the file";
    EXPECT_EQ(dos.closed, std::vector<host::Handle>{kLog});
    EXPECT_EQ(io.output, "File creation error\r\n");
  }
}

TEST(InterpreterRedirectionFaults, AnAppendGoesOnAtTheEnd) {
  AppendingDos dos;
  testing_support::RecordingIo io;
  shell::Interpreter interpreter(dos, io);
  interpreter.runUserLine("echo new line>>log.txt");
  EXPECT_EQ(dos.written, "new line\r\n");
  EXPECT_EQ(dos.creates, 0);
  EXPECT_EQ(io.output, "");
}

}  // namespace
