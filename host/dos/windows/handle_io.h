#pragma once
// Transfers on Windows file handles, as DOS's handle calls make them.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "host/dos/dos.h"

namespace host {

// The most one DOS read or write moves.
constexpr std::size_t maxTransfer = std::numeric_limits<std::uint16_t>::max();

DWORD desiredAccess(Access access);

// Writes every byte unless the host refuses; the count written and the error that stopped it.
std::pair<std::size_t, DWORD> writeAll(HANDLE handle, const std::uint8_t* bytes, std::size_t count);

// The host's standard handle that DOS's standard handle `handle` (0 to 2) is.
HANDLE standardHandle(Handle handle);

}  // namespace host
