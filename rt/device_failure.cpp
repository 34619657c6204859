#include "rt/device_failure.h"

#include "rt/run_error.h"

namespace rt {
namespace {

constexpr std::uint16_t kExtendedSharingViolation = 0x20;
constexpr std::uint16_t kExtendedLockViolation = 0x21;
constexpr std::uint8_t kFirstVersionWithExtendedErrors = 3;

}  // namespace

std::uint16_t extendedErrorOf(host::Dos& dos) {
  // Asked first: the version call must not stand between the failure and its report.
  const std::uint16_t extended = dos.extendedError();
  if (dos.version().major < kFirstVersionWithExtendedErrors) {
    return 0;
  }
  return extended;
}

std::uint16_t deviceFailureError(const host::DosStatus& status, std::uint16_t extendedError) {
  using host::CriticalError;
  if (extendedError == kExtendedSharingViolation || extendedError == kExtendedLockViolation) {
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
