// TEMPORARY: stands in for the terminal keyboard until host/keyboard_posix.cpp exists; weak,
// so the real definitions win. Delete this file once keyboard_posix.cpp is in.
#include "host/keyboard.h"

namespace host {

[[gnu::weak]] void flushKeyboard() {}
[[gnu::weak]] std::uint8_t flushAndReadKey() { return 0; }

}  // namespace host
