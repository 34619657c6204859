#pragma once
// What a key event of the Windows console means to the line input (editing_keys.h): the
// function, cursor and editing keys by their virtual key, Ctrl with Left and Right by word,
// and every other key by the character it gives in the PC character set.
#include <windows.h>

#include <optional>

#include "host/terminal/editing_keys.h"

namespace host {

// None for an event that is no key press (a key let go, a modifier alone).
std::optional<KeyPress> editingKeyOf(const KEY_EVENT_RECORD& key);

}  // namespace host
