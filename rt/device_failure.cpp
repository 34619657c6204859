/*
 * Turns a failed DOS call into a run error: the extended error is looked at first, for a sharing
 * or lock violation, and otherwise the critical error chooses the number. raiseOnDeviceFailure
 * joins these steps and has to run before another DOS call can replace the extended error of the
 * failure.
 */
#include "rt/device_failure.h"

#include "rt/run_error.h"

namespace rt {
namespace {

constexpr std::uint8_t kFirstVersionWithExtendedErrors = 3;

constexpr std::uint16_t code(host::DosError error) { return static_cast<std::uint16_t>(error); }

}  // namespace

bool keepsExtendedErrors(host::Dos& dos) {
  return dos.version().major >= kFirstVersionWithExtendedErrors;
}

std::uint16_t extendedErrorOf(host::Dos& dos) {
  // Asked first: the version call must not stand between the failure and its report.
  const std::uint16_t extended = dos.extendedError();
  // A 0 matches neither violation code, so under DOS 2 the critical error alone decides.
  return keepsExtendedErrors(dos) ? extended : 0;
}

bool isSharingViolation(std::uint16_t extendedError) {
  return extendedError == code(host::DosError::sharingViolation) ||
         extendedError == code(host::DosError::lockViolation);
}

std::uint16_t deviceFailureError(const host::DosStatus& status, std::uint16_t extendedError) {
  using host::CriticalError;
  if (isSharingViolation(extendedError)) {
    return error::permissionDenied;
  }
  switch (status.critical) {
    case CriticalError::writeProtect:
      return error::permissionDenied;
    case CriticalError::badUnit:
      return error::deviceUnavailable;
    case CriticalError::outOfPaper:
      return error::outOfPaper;
    case CriticalError::writeFault:
      return error::deviceFault;
    case CriticalError::notReady:
      // One critical code splits by device: a character device reports a timeout, a drive reports
      // that the disk is not ready.
      return status.onCharacterDevice ? error::deviceTimeout : error::diskNotReady;
    case CriticalError::unknownMedia:
      return status.onCharacterDevice ? error::deviceIoError : error::diskMediaError;
    default:
      return error::deviceIoError;
  }
}

void raiseOnDeviceFailure(host::Dos& dos, const host::DosStatus& status) {
  if (status.critical == host::CriticalError::none) {
    return;
  }
  raiseError(deviceFailureError(status, extendedErrorOf(dos)));
}

}  // namespace rt
