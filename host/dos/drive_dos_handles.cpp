/*
 * Guards the calls that work on an open handle before passing them to the host-level methods. Each
 * call first checks that the handle is open, and read and write then check its access mode.
 * Handles up to standardError have their open state in standardClosed_, while higher ones are open
 * as long as openHandle finds them. Output to a handle marked as printer leaves the normal path
 * and goes to one shared printer.
 */
#include <algorithm>
#include <limits>

#include "host/dos/drive_dos.h"
#include "host/printer/environment_printer.h"

namespace host {
namespace {

// Byte counts are returned in 16 bits, so a request for 70000 bytes is cut to 65535 and the count
// returned tells the caller so.
constexpr std::size_t maxTransfer = std::numeric_limits<std::uint16_t>::max();

}  // namespace

bool DriveDos::isOpen(Handle handle) {
  if (handle <= standardError) {
    return !standardClosed_[handle];
  }
  return openHandle(handle) != nullptr;
}

DosResult<std::uint16_t> DriveDos::read(Handle handle, std::span<std::uint8_t> into) {
  if (!isOpen(handle)) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  // After the isOpen check a null result can only mean a standard handle, and no access mode is
  // tested here for it.
  const OpenHandle* file = openHandle(handle);
  if (file != nullptr && file->access == Access::write) {
    return failed<std::uint16_t>(fail(DosError::accessDenied));
  }
  return readHandle(handle, into.first(std::min(into.size(), maxTransfer)));
}

DosResult<std::uint16_t> DriveDos::write(Handle handle, std::span<const std::uint8_t> from) {
  if (!isOpen(handle)) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  const OpenHandle* file = openHandle(handle);
  if (file != nullptr && file->access == Access::read) {
    return failed<std::uint16_t>(fail(DosError::accessDenied));
  }
  if (file != nullptr && file->printer) {
    return {print(from), {}};
  }
  return writeHandle(handle, from.first(std::min(from.size(), maxTransfer)));
}

DosStatus DriveDos::close(Handle handle) {
  if (handle <= standardError) {
    return closeStandard(handle);
  }
  if (openHandle(handle) == nullptr) {
    return fail(DosError::invalidHandle);
  }
  return closeHandle(handle);
}

DosResult<std::uint32_t> DriveDos::seek(Handle handle, std::int32_t offset, SeekOrigin origin) {
  if (!isOpen(handle)) {
    return failed<std::uint32_t>(fail(DosError::invalidHandle));
  }
  return seekHandle(handle, offset, origin);
}

DosResult<Handle> DriveDos::duplicateHandle(Handle handle) {
  if (!isOpen(handle)) {
    return failed<Handle>(fail(DosError::invalidHandle));
  }
  // The access and the printer mark are copied out first, so nothing reads through this pointer
  // once the new handle has been made.
  const OpenHandle* file = openHandle(handle);
  const Access access = file != nullptr ? file->access : standardAccess(handle);
  const bool printer = file != nullptr && file->printer;
  auto duplicated = duplicateOpenHandle(handle, access);
  if (duplicated.ok()) {
    // Without the mark, writes to the duplicate would bypass print.
    openHandle(duplicated.value)->printer = printer;
  }
  return duplicated;
}

DosStatus DriveDos::forceDuplicateHandle(Handle source, Handle target) {
  if (!isOpen(source) || target > standardError) {
    return fail(DosError::invalidHandle);
  }
  const DosStatus redirected = redirectStandardHandle(source, target);
  if (!redirected.ok()) {
    return redirected;
  }
  // Set only after the redirection succeeds, so a failure leaves a closed target closed.
  standardClosed_[target] = false;
  return {};
}

DosResult<std::uint16_t> DriveDos::deviceInformation(Handle handle) {
  if (!isOpen(handle)) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  return deviceInformationOf(handle);
}

bool DriveDos::isConsole(Handle handle) { return isOpen(handle) && isConsoleOf(handle); }

DosResult<Handle> DriveDos::openDeviceHandle(dos_names::Device device, Access access) {
  auto opened = openDevice(device, access);
  if (opened.ok() && device == dos_names::Device::printer) {
    openHandle(opened.value)->printer = true;
  }
  return opened;
}

std::uint16_t DriveDos::print(std::span<const std::uint8_t> bytes) {
  const std::size_t count = std::min(bytes.size(), maxTransfer);
  // The printer is opened at the first write and then shared by all printer handles.
  if (!printer_) {
    printer_ = openEnvironmentPrinter();
  }
  printer_->print(std::string_view(reinterpret_cast<const char*>(bytes.data()), count));
  return static_cast<std::uint16_t>(count);
}

// The handle must be at most standardError, as it indexes the array directly. Closing only sets
// the flag, so a second close fails.
DosStatus DriveDos::closeStandard(Handle handle) {
  if (standardClosed_[handle]) {
    return fail(DosError::invalidHandle);
  }
  standardClosed_[handle] = true;
  return {};
}

DosResult<std::uint16_t> DriveDos::writeOutcome(std::uint16_t written,
                                                const std::optional<DosCondition>& stopped) {
  // A short write counts as success with a smaller count; any other stop returns the error
  // together with the bytes already written.
  if (!stopped || stopped->shortWrite) {
    return {written, {}};
  }
  return {written, fail(*stopped)};
}

}  // namespace host
