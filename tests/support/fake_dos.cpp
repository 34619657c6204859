/*
 * Accepts writes to standard output alone, adding the bytes to two records and reporting the full
 * count; another handle gets invalidHandle and records nothing.
 */
#include "support/fake_dos.h"

namespace testing_support {

host::DosResult<std::uint16_t> FakeDos::write(host::Handle handle,
                                              std::span<const std::uint8_t> from) {
  if (handle != host::standardOutput) {
    return failed<std::uint16_t>(host::DosError::invalidHandle);
  }
  const std::string bytes(from.begin(), from.end());
  standardOutput += bytes;
  interleaved += bytes;
  return {static_cast<std::uint16_t>(from.size()), {}};
}

}  // namespace testing_support
