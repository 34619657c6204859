#pragma once
// The PC keyboard on the terminal: the keys typed so far stay queued in the terminal until
// they are read or discarded.

#include <cstdint>

namespace host {

// Discards every key typed so far (DOS 0Ch/00h).
void flushKeyboard();
// Discards the keys typed so far, then waits for one key without echo and without break
// handling, and returns its first byte (DOS 0Ch/07h). Without a terminal it returns at once.
std::uint8_t flushAndReadKey();

}  // namespace host
