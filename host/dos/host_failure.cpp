/*
 * Translates the meaning of a failed host call into the condition DOS reports. The switch in
 * dosConditionOf hands each meaning to one of four small builders: a plain error whose code
 * repeats it, an error with a different extended code, a critical error, or a short write. The
 * kind of call matters only for a full disk and a file at its limit, and `directoryExists` only
 * for a missing entry.
 */
#include "host/dos/host_failure.h"

namespace host {
namespace {

constexpr std::uint16_t code(DosError error) { return static_cast<std::uint16_t>(error); }

DosCondition plain(DosError error) { return {{error}, code(error), false}; }

// The two codes differ on purpose: a busy file is accessDenied in the first field, and
// sharingViolation is kept as the extended code.
DosCondition withExtended(DosError error, DosError extended) {
  return {{error}, code(extended), false};
}

DosCondition critical(DosError error, CriticalError kind, bool onDevice = false) {
  return {{error, kind, onDevice}, code(error), false};
}

// No error and code 0; only the last flag tells the caller that fewer bytes went out.
DosCondition shortWrite() { return {{}, 0, true}; }

}  // namespace

DosCondition dosConditionOf(HostFailure failure, HostCall call, bool directoryExists) {
  switch (failure) {
    case HostFailure::missing:
      return plain(directoryExists ? DosError::fileNotFound : DosError::pathNotFound);
    case HostFailure::noSuchPath:
      return plain(DosError::pathNotFound);
    case HostFailure::denied:
    case HostFailure::other:
      return plain(DosError::accessDenied);
    case HostFailure::busy:
      return withExtended(DosError::accessDenied, DosError::sharingViolation);
    case HostFailure::locked:
      return withExtended(DosError::accessDenied, DosError::lockViolation);
    case HostFailure::noHandles:
      return plain(DosError::noFreeHandle);
    case HostFailure::full:
      return call == HostCall::write ? shortWrite()
                                     : withExtended(DosError::accessDenied, DosError::cannotMake);
    case HostFailure::tooLarge:
      return call == HostCall::write ? shortWrite() : plain(DosError::accessDenied);
    case HostFailure::writeProtected:
      return critical(DosError::writeProtect, CriticalError::writeProtect);
    case HostFailure::ioFailure:
      return critical(DosError::generalFailure, CriticalError::generalFailure);
    case HostFailure::notReady:
      return critical(DosError::notReady, CriticalError::notReady);
    // The one critical case marked as on a device; its kind is writeFault although the error is
    // generalFailure.
    case HostFailure::brokenPipe:
      return critical(DosError::generalFailure, CriticalError::writeFault, true);
    case HostFailure::badHandle:
      return plain(DosError::invalidHandle);
    case HostFailure::noMemory:
      return plain(DosError::notEnoughMemory);
    case HostFailure::crossDevice:
      return plain(DosError::notSameDevice);
  }
  // Each enumerator returns above, so only a value outside the enumeration gets here, and it is
  // answered like `other`.
  return plain(DosError::accessDenied);
}

}  // namespace host
