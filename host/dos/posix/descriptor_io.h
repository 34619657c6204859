#pragma once
// Transfers on host file descriptors, as DOS's handle calls make them.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "host/dos/dos.h"

namespace host {

int openFlags(Access access);

// Writes every byte unless the host refuses; returns the count written and the errno that
// stopped it (0 when all went).
std::pair<std::size_t, int> writeAll(int fd, const std::uint8_t* bytes, std::size_t count);

}  // namespace host
