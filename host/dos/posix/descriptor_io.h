#pragma once
// Transfers on host file descriptors, as DOS's handle calls make them.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "host/dos/dos.h"

namespace host {

// The most one DOS read or write moves.
constexpr std::size_t maxTransfer = std::numeric_limits<std::uint16_t>::max();

int openFlags(Access access);

// Writes every byte unless the host refuses; returns the count written and the errno that
// stopped it (0 when all went).
std::pair<std::size_t, int> writeAll(int fd, const std::uint8_t* bytes, std::size_t count);

}  // namespace host
