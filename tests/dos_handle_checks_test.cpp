// The checks every handle call makes before the host is asked, on the host this is built for:
// a handle that is not open is an invalid handle (extended error 6) for every call, and a
// handle is used only for what it was opened for, its copies included.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/dos/host_dos.h"
#include "host/process/program_exec.h"
#include "support/temp_dir.h"

namespace {

using host::Access;
using host::DosError;
using host::Handle;
using testing_support::TempDir;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One handle call, made on `handle`; what it failed with.
struct HandleCall {
  const char* name;
  std::function<DosError(host::Dos&, Handle)> make;
};

const std::vector<HandleCall>& everyHandleCall() {
  static const std::vector<HandleCall> calls = {
      {"read",
       [](host::Dos& dos, Handle handle) {
         std::uint8_t byte[1];
         return dos.read(handle, byte).status.error;
       }},
      {"write",
       [](host::Dos& dos, Handle handle) { return dos.write(handle, bytesOf("x")).status.error; }},
      {"write of nothing",
       [](host::Dos& dos, Handle handle) { return dos.write(handle, {}).status.error; }},
      {"seek",
       [](host::Dos& dos, Handle handle) {
         return dos.seek(handle, 0, host::SeekOrigin::start).status.error;
       }},
      {"duplicate",
       [](host::Dos& dos, Handle handle) { return dos.duplicateHandle(handle).status.error; }},
      {"device information",
       [](host::Dos& dos, Handle handle) { return dos.deviceInformation(handle).status.error; }},
      {"close", [](host::Dos& dos, Handle handle) { return dos.close(handle).error; }},
  };
  return calls;
}

class DosHandleChecksTest : public ::testing::Test {
 protected:
  DosHandleChecksTest()
      : dos(host::openHostDos(host::DriveTable::fromEnvironment(
            {"BRIXSEL_DRIVE_C=" + temp.path().string()}, temp.path().string(), ""),
                              host::hostPrograms())) {
    temp.write("a.txt", "abc");
  }

  void expectInvalidForEveryCall(Handle handle, const std::string& which) {
    for (const HandleCall& call : everyHandleCall()) {
      EXPECT_EQ(call.make(*dos, handle), DosError::invalidHandle) << call.name << ", " << which;
      EXPECT_EQ(dos->extendedError(), 6) << call.name << ", " << which;
    }
  }

  TempDir temp;
  std::unique_ptr<host::HostDos> dos;
};

TEST_F(DosHandleChecksTest, AHandleThatIsNotOpenIsInvalidForEveryCall) {
  expectInvalidForEveryCall(200, "never opened");

  const auto opened = dos->open("A.TXT", Access::read);
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE(dos->close(opened.value).ok());
  expectInvalidForEveryCall(opened.value, "closed");

  // A standard handle closed through DOS stays open on the host, and is closed to DOS alone.
  ASSERT_TRUE(dos->close(host::standardError).ok());
  expectInvalidForEveryCall(host::standardError, "standard error closed");

  // Of a handle not open, no standard handle is made a copy. (A host may give the next file
  // the closed handle's number again.)
  EXPECT_EQ(dos->forceDuplicateHandle(opened.value, host::standardOutput).error,
            DosError::invalidHandle);
  const auto file = dos->open("A.TXT", Access::read);
  ASSERT_TRUE(file.ok());
  // Only a standard handle can be made a copy of another.
  EXPECT_EQ(dos->forceDuplicateHandle(file.value, 7).error, DosError::invalidHandle);
  EXPECT_EQ(dos->forceDuplicateHandle(file.value, file.value).error, DosError::invalidHandle);
  EXPECT_TRUE(dos->close(file.value).ok());
  EXPECT_EQ(temp.read("a.txt"), "abc");
}

TEST_F(DosHandleChecksTest, AHandleAndItsCopiesDoOnlyWhatItWasOpenedFor) {
  for (const Access access : {Access::read, Access::write}) {
    const auto opened = dos->open("A.TXT", access);
    ASSERT_TRUE(opened.ok());
    const auto copy = dos->duplicateHandle(opened.value);
    ASSERT_TRUE(copy.ok());
    for (const Handle handle : {opened.value, copy.value}) {
      std::uint8_t byte[1];
      const bool reads = access == Access::read;
      const DosError read = dos->read(handle, byte).status.error;
      const DosError write = dos->write(handle, bytesOf("x")).status.error;
      const DosError cut = dos->write(handle, {}).status.error;
      EXPECT_EQ(read, reads ? DosError::none : DosError::accessDenied) << handle;
      EXPECT_EQ(write, reads ? DosError::accessDenied : DosError::none) << handle;
      EXPECT_EQ(cut, reads ? DosError::accessDenied : DosError::none) << handle;
      EXPECT_TRUE(dos->seek(handle, 0, host::SeekOrigin::start).ok());
    }
    EXPECT_TRUE(dos->close(copy.value).ok());
    EXPECT_TRUE(dos->close(opened.value).ok());
  }
  // Through the handle opened for writing and through its copy, "x" went to the file's start
  // and the file was cut after it.
  EXPECT_EQ(temp.read("a.txt"), "x");
}

}  // namespace
