// Windows errors that DOS reads alike keep their own code as the cause, so that a disk full
// and a refusal, both "access denied" to a DOS caller, can still be told apart.
#include "host/dos/windows/win32_error_map.h"

#include <gtest/gtest.h>

namespace {

using host::DosError;
using host::HostCall;
using host::HostCause;

TEST(Win32ErrorMap, EachFailureKeepsItsWindowsErrorAsTheCause) {
  struct Case {
    DWORD error;
    HostCall call;
    DosError dos;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, HostCall::access, DosError::fileNotFound},
      {ERROR_ACCESS_DENIED, HostCall::makeEntry, DosError::accessDenied},
      {ERROR_DISK_FULL, HostCall::makeEntry, DosError::accessDenied},
      {ERROR_SHARING_VIOLATION, HostCall::access, DosError::accessDenied},
      {ERROR_TOO_MANY_OPEN_FILES, HostCall::access, DosError::noFreeHandle},
      {ERROR_WRITE_PROTECT, HostCall::write, DosError::writeProtect},
  };
  for (const Case& c : cases) {
    const host::DosStatus status = host::dosConditionOfWin32(c.error, c.call).status;
    EXPECT_EQ(status.error, c.dos) << c.error;
    EXPECT_EQ(status.cause.kind, HostCause::Kind::windowsError) << c.error;
    EXPECT_EQ(status.cause.code, c.error);
  }
}

TEST(Win32ErrorMap, AShortWriteIsNoFailureAndHasNoCause) {
  const auto condition = host::dosConditionOfWin32(ERROR_DISK_FULL, HostCall::write);
  EXPECT_TRUE(condition.shortWrite);
  EXPECT_TRUE(condition.status.ok());
  EXPECT_EQ(condition.status.cause.kind, HostCause::Kind::none);
}

}  // namespace
