/*
 * Wraps another DOS and lets a test queue faults against chosen calls. fail() adds to pending_;
 * the services that can be failed ask due(), which counts the call and hands over a fault when its
 * turn has come. failure() then keeps that fault so that extendedError() can report it, and a
 * later call that goes through one of these services clears it.
 */
#include "support/faulty_dos.h"

#include <algorithm>

namespace testing_support {

DosFault failWith(host::DosError error, std::uint16_t extendedError) {
  DosFault fault;
  fault.error = error;
  fault.extendedError = extendedError;
  return fault;
}

// generalFailure goes along with the critical value, so code that checks only the DOS error still
// sees a failure.
DosFault criticalError(host::CriticalError critical, std::uint16_t extendedError,
                       bool onCharacterDevice) {
  DosFault fault;
  fault.error = host::DosError::generalFailure;
  fault.extendedError = extendedError;
  fault.critical = critical;
  fault.onCharacterDevice = onCharacterDevice;
  return fault;
}

// For read and write only, which test shortCount before they treat a fault as a failure. Queued
// for open, it would return status none with handle 0 and never reach the inner DOS.
DosFault shortTransfer(std::uint16_t count) {
  DosFault fault;
  fault.shortCount = count;
  return fault;
}

void FaultyDos::fail(DosCall call, DosFault fault, int skip) {
  pending_.push_back({call, fault, skip});
}

int FaultyDos::calls(DosCall call) const {
  const auto found = calls_.find(call);
  return found == calls_.end() ? 0 : found->second;
}

std::optional<DosFault> FaultyDos::due(DosCall call) {
  ++calls_[call];
  // Only the oldest fault for this call is considered, so skips add up. After fail(read, a, 1) and
  // fail(read, b, 1), the first read passes, the second gets a, the third passes and the fourth
  // gets b.
  const auto found = std::find_if(pending_.begin(), pending_.end(),
                                  [&](const Pending& pending) { return pending.call == call; });
  if (found == pending_.end()) {
    return std::nullopt;
  }
  if (found->skip > 0) {
    --found->skip;
    return std::nullopt;
  }
  // Copied first, because erasing the entry destroys it.
  const DosFault fault = found->fault;
  pending_.erase(found);
  return fault;
}

host::DosStatus FaultyDos::failure(const DosFault& fault) {
  lastFault_ = fault;
  return {fault.error, fault.critical, fault.onCharacterDevice};
}

host::DosVersion FaultyDos::version() {
  return versionOverride ? *versionOverride : inner_.version();
}

std::uint16_t FaultyDos::extendedError() {
  // While a fault is remembered its number hides the inner one. Services that the header simply
  // forwards, such as rename, do not clear it.
  return lastFault_ ? lastFault_->extendedError : inner_.extendedError();
}

host::DosResult<host::Handle> FaultyDos::open(std::string_view path, host::Access access) {
  if (const auto fault = due(DosCall::open)) {
    return {0, failure(*fault)};
  }
  return passed(inner_.open(path, access));
}

host::DosResult<host::Handle> FaultyDos::create(std::string_view path, std::uint8_t attrs) {
  if (const auto fault = due(DosCall::create)) {
    return {0, failure(*fault)};
  }
  return passed(inner_.create(path, attrs));
}

host::DosResult<std::uint16_t> FaultyDos::read(host::Handle handle, std::span<std::uint8_t> into) {
  // Noted before any fault applies, so the list holds the size asked for, even when the read fails
  // or is cut short.
  readSizes.push_back(into.size());
  const auto fault = due(DosCall::read);
  // The inner read really happens, on a smaller span. A count of 10 with a 4-byte buffer is
  // clamped to 4, since first() must not exceed the span.
  if (fault && fault->shortCount) {
    return passed(
        inner_.read(handle, into.first(std::min<std::size_t>(*fault->shortCount, into.size()))));
  }
  if (fault) {
    return {0, failure(*fault)};
  }
  return passed(inner_.read(handle, into));
}

host::DosResult<std::uint16_t> FaultyDos::write(host::Handle handle,
                                                std::span<const std::uint8_t> from) {
  writeSizes.push_back(from.size());
  const auto fault = due(DosCall::write);
  // Only the leading bytes reach the inner DOS, so the file holds a true partial write: a count of
  // 3 on 8 bytes stores the first 3.
  if (fault && fault->shortCount) {
    return passed(
        inner_.write(handle, from.first(std::min<std::size_t>(*fault->shortCount, from.size()))));
  }
  if (fault) {
    return {0, failure(*fault)};
  }
  return passed(inner_.write(handle, from));
}

host::DosStatus FaultyDos::close(host::Handle handle) {
  const auto fault = due(DosCall::close);
  const host::DosStatus closed = inner_.close(handle);
  if (fault) {
    return failure(*fault);
  }
  lastFault_.reset();
  return closed;
}

host::DosStatus FaultyDos::remove(std::string_view path) {
  if (const auto fault = due(DosCall::remove)) {
    return failure(*fault);
  }
  // Cleared before the inner call, so that if it fails, extendedError() asks the inner DOS for the
  // reason.
  lastFault_.reset();
  return inner_.remove(path);
}

host::DosResult<host::FindEntry> FaultyDos::findFirst(std::string_view pattern, std::uint8_t attrs,
                                                      host::FindState& state) {
  if (const auto fault = due(DosCall::findFirst)) {
    return {{}, failure(*fault)};
  }
  return passed(inner_.findFirst(pattern, attrs, state));
}

host::DosResult<host::FindEntry> FaultyDos::findNext(host::FindState& state) {
  if (const auto fault = due(DosCall::findNext)) {
    return {{}, failure(*fault)};
  }
  return passed(inner_.findNext(state));
}

host::DosResult<std::string> FaultyDos::currentDirectory(std::uint8_t drive) {
  if (const auto fault = due(DosCall::currentDirectory)) {
    return {{}, failure(*fault)};
  }
  return passed(inner_.currentDirectory(drive));
}

}  // namespace testing_support
