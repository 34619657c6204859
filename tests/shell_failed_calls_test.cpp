// DOS calls that fail where the interpreter once went on as if they had not: ">>" over a
// file whose end cannot be reached must not write from the file's start (it would overwrite
// what ">>" is there to keep), and a partial COPY that cannot be removed is named.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

constexpr host::Handle kSource = 7;
constexpr host::Handle kTarget = 8;

// A.TXT holds "hello"; B.TXT takes two bytes of it and then the disk is full; removing B.TXT
// answers as the test says.
class FullDiskDos : public testing_support::FakeDos {
 public:
  host::DosError removeAnswer = host::DosError::none;
  std::vector<std::string> removed;

  host::DosResult<host::Handle> open(std::string_view, host::Access) override {
    return {kSource, {}};
  }
  host::DosResult<host::Handle> create(std::string_view, std::uint8_t) override {
    return {kTarget, {}};
  }
  host::DosResult<std::uint16_t> read(host::Handle, std::span<std::uint8_t> into) override {
    if (sourceRead_) {
      return {0, {}};
    }
    sourceRead_ = true;
    const std::string text = "hello";
    std::copy(text.begin(), text.end(), into.begin());
    return {static_cast<std::uint16_t>(text.size()), {}};
  }
  host::DosResult<std::uint16_t> write(host::Handle handle,
                                       std::span<const std::uint8_t> from) override {
    if (handle != kTarget) {
      return FakeDos::write(handle, from);
    }
    return {2, {}};
  }
  host::DosStatus close(host::Handle) override { return {}; }
  host::DosStatus remove(std::string_view path) override {
    removed.emplace_back(path);
    return {removeAnswer};
  }

 private:
  bool sourceRead_ = false;
};

TEST(CopyFaults, APartialCopyGoesOrItsNameIsSaid) {
  struct Case {
    host::DosError removeAnswer;
    std::string output;
  };
  for (const Case& c : {
           Case{host::DosError::none, "Insufficient disk space\r\n        0 file(s) copied\r\n"},
           Case{host::DosError::accessDenied,
                "Insufficient disk space\r\nAccess denied - b.txt\r\n        0 file(s) copied\r\n"},
       }) {
    FullDiskDos dos;
    dos.removeAnswer = c.removeAnswer;
    testing_support::RecordingIo io;
    shell::Interpreter interpreter(dos, io);
    interpreter.runUserLine("copy a.txt b.txt");
    EXPECT_EQ(dos.removed, std::vector<std::string>{"b.txt"});
    EXPECT_EQ(io.output, c.output);
  }
}

}  // namespace
