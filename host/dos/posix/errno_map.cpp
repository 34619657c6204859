/*
 * Turns a Linux errno into a DOS status in two steps: the table gives its meaning, then
 * dosConditionOf picks the result for that meaning and the call being made. The errno travels
 * along as the status's cause, so errnoOf can hand it back later and a caller can read it again as
 * its own call.
 */
#include "host/dos/posix/errno_map.h"

#include <cerrno>

#include "host/dos/host_failure.h"

namespace host {
namespace {

// The table, errno by errno (what DOS reports for each meaning is in host_failure.cpp); any
// errno not in it is `other`.
struct ErrnoMeaning {
  int hostErrno;
  HostFailure failure;
};

// Several errnos share one meaning (ENOSPC and EDQUOT are both `full`), so only the cause can tell
// them apart afterwards.
constexpr ErrnoMeaning meanings[] = {
    {ENOENT, HostFailure::missing},
    {ENOTDIR, HostFailure::noSuchPath},
    {ELOOP, HostFailure::noSuchPath},
    {ENAMETOOLONG, HostFailure::noSuchPath},
    {EACCES, HostFailure::denied},
    {EPERM, HostFailure::denied},
    {EISDIR, HostFailure::denied},
    {EEXIST, HostFailure::denied},
    {ENOTEMPTY, HostFailure::denied},
    {EBUSY, HostFailure::busy},  // another program holds the file
    {ETXTBSY, HostFailure::busy},
    {EMFILE, HostFailure::noHandles},
    {ENFILE, HostFailure::noHandles},
    {ENOSPC, HostFailure::full},
    {EDQUOT, HostFailure::full},
    {EFBIG, HostFailure::tooLarge},
    {EROFS, HostFailure::writeProtected},
    {EIO, HostFailure::ioFailure},
    {ENXIO, HostFailure::notReady},  // the device is not there
    {ENODEV, HostFailure::notReady},
    {ENOMEDIUM, HostFailure::notReady},
    {EPIPE, HostFailure::brokenPipe},
    {EBADF, HostFailure::badHandle},
    {ENOMEM, HostFailure::noMemory},
    {EXDEV, HostFailure::crossDevice},
};

HostFailure failureOfErrno(int hostErrno) {
  for (const ErrnoMeaning& meaning : meanings) {
    if (meaning.hostErrno == hostErrno) {
      return meaning.failure;
    }
  }
  return HostFailure::other;
}

}  // namespace

DosCondition dosCondition(int hostErrno, HostCall call, bool directoryExists) {
  DosCondition condition = dosConditionOf(failureOfErrno(hostErrno), call, directoryExists);
  if (!condition.status.ok()) {
    condition.status.cause = HostCause::ofErrno(hostErrno);
  }
  return condition;
}

DosStatus statusOfErrno(int hostErrno) {
  // 0 is in no row, so without this it would be looked up as `other`.
  if (hostErrno == 0) {
    return {};
  }
  DosStatus status = dosCondition(hostErrno, HostCall::access).status;
  // dosCondition sets no cause on an ok status; here every nonzero errno is kept.
  status.cause = HostCause::ofErrno(hostErrno);
  return status;
}

int errnoOf(const DosStatus& status) {
  // A code of another kind is no errno and must not be compared with one, as syncDirectory does
  // with EBADF.
  return status.cause.kind == HostCause::Kind::errnoValue ? static_cast<int>(status.cause.code) : 0;
}

}  // namespace host
