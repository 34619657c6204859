/*
 * Checks how a failed host call's errno is turned into the condition DOS would report.
 * host::dosCondition takes the errno, the kind of call and, for a missing entry, whether its
 * directory was found; it returns a status, an extended error number and a mark for a short write.
 * host::statusOfErrno gives the status alone, and host::errnoOf reads the errno back out of a
 * status. The cases touch no disk: they pass constants in and compare the parts of the result.
 */
#include "host/dos/posix/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using host::CriticalError;
using host::DosError;
using host::HostCall;

TEST(ErrnoMap, HostFailuresReadAsTheDosConditions) {
  struct Case {
    int hostErrno;
    // The call is part of the key: ENOSPC is an error for makeEntry here, but for write it becomes
    // a short write without one.
    HostCall call;
    DosError error;
    // Finer than error: EACCES and EBUSY both read as accessDenied, yet give 5 and 32.
    std::uint16_t extended;
    // Set in the rows for EROFS, EIO and ENXIO; the other rows expect none.
    CriticalError critical;
  };
  const Case cases[] = {
      {ENOTDIR, HostCall::access, DosError::pathNotFound, 3, CriticalError::none},
      {ELOOP, HostCall::access, DosError::pathNotFound, 3, CriticalError::none},
      {ENAMETOOLONG, HostCall::makeEntry, DosError::pathNotFound, 3, CriticalError::none},
      {EACCES, HostCall::access, DosError::accessDenied, 5, CriticalError::none},
      {EPERM, HostCall::makeEntry, DosError::accessDenied, 5, CriticalError::none},
      {EISDIR, HostCall::access, DosError::accessDenied, 5, CriticalError::none},
      {EEXIST, HostCall::makeEntry, DosError::accessDenied, 5, CriticalError::none},
      {EBUSY, HostCall::access, DosError::accessDenied, 32, CriticalError::none},
      {ETXTBSY, HostCall::write, DosError::accessDenied, 32, CriticalError::none},
      {EMFILE, HostCall::access, DosError::noFreeHandle, 4, CriticalError::none},
      {ENFILE, HostCall::makeEntry, DosError::noFreeHandle, 4, CriticalError::none},
      {ENOSPC, HostCall::makeEntry, DosError::accessDenied, 82, CriticalError::none},
      {EDQUOT, HostCall::makeEntry, DosError::accessDenied, 82, CriticalError::none},
      {EROFS, HostCall::makeEntry, DosError::writeProtect, 19, CriticalError::writeProtect},
      {EIO, HostCall::write, DosError::generalFailure, 31, CriticalError::generalFailure},
      {ENXIO, HostCall::access, DosError::notReady, 21, CriticalError::notReady},
      {EBADF, HostCall::access, DosError::invalidHandle, 6, CriticalError::none},
      {ENOMEM, HostCall::access, DosError::notEnoughMemory, 8, CriticalError::none},
      {EXDEV, HostCall::makeEntry, DosError::notSameDevice, 17, CriticalError::none},
      {EOVERFLOW, HostCall::access, DosError::accessDenied, 5, CriticalError::none},
  };
  for (const Case& c : cases) {
    const auto condition = host::dosCondition(c.hostErrno, c.call);
    EXPECT_EQ(condition.status.error, c.error) << c.hostErrno;
    EXPECT_EQ(condition.extendedError, c.extended) << c.hostErrno;
    EXPECT_EQ(condition.status.critical, c.critical) << c.hostErrno;
    EXPECT_FALSE(condition.shortWrite) << c.hostErrno;
    EXPECT_EQ(condition.status.cause.kind, host::HostCause::Kind::errnoValue) << c.hostErrno;
    // The round trip holds even where several rows share one DOS error.
    EXPECT_EQ(host::errnoOf(condition.status), c.hostErrno);
  }
}

// DOS folds many host errors into one; the status still tells them apart.
TEST(ErrnoMap, ErrorsThatDosFoldsTogetherKeepTheirCause) {
  const host::DosStatus full = host::statusOfErrno(ENOSPC);
  const host::DosStatus refused = host::statusOfErrno(EPERM);
  EXPECT_EQ(full.error, DosError::accessDenied);
  EXPECT_EQ(refused.error, DosError::accessDenied);
  EXPECT_EQ(host::errnoOf(full), ENOSPC);
  EXPECT_EQ(host::errnoOf(refused), EPERM);
  // Zero is no failure, so it gives an ok status whose errno reads back as 0.
  EXPECT_TRUE(host::statusOfErrno(0).ok());
  EXPECT_EQ(host::errnoOf(host::statusOfErrno(0)), 0);
}

TEST(ErrnoMap, AMissingEntryDependsOnItsDirectory) {
  // The last argument decides between the two: true blames the file, false the path that leads to
  // it.
  EXPECT_EQ(host::dosCondition(ENOENT, HostCall::access, true).status.error,
            DosError::fileNotFound);
  EXPECT_EQ(host::dosCondition(ENOENT, HostCall::access, false).status.error,
            DosError::pathNotFound);
}

TEST(ErrnoMap, AFullDiskShortensAWriteWithoutAnError) {
  for (const int hostErrno : {ENOSPC, EDQUOT, EFBIG}) {
    const auto condition = host::dosCondition(hostErrno, HostCall::write);
    EXPECT_TRUE(condition.shortWrite) << hostErrno;
    EXPECT_TRUE(condition.status.ok()) << hostErrno;
    // A success must carry no cause, although the errno passed in was not zero.
    EXPECT_EQ(condition.status.cause.kind, host::HostCause::Kind::none) << hostErrno;
  }
}

TEST(ErrnoMap, AClosedPipeIsAFaultOfACharacterDevice) {
  const auto condition = host::dosCondition(EPIPE, HostCall::write);
  EXPECT_EQ(condition.status.critical, CriticalError::writeFault);
  EXPECT_TRUE(condition.status.onCharacterDevice);
}

}  // namespace
