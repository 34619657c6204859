#pragma once
// One key as a terminal sends it: a single byte, an escape sequence (cursor and function
// keys, Alt with a key) or the bytes of one UTF-8 character. Whoever swallows a key swallows
// all of it, so that no tail of it is left for the next reader to take as keys of its own.
#include <string_view>

namespace host {

// True when the bytes read so far make a whole key; false while more bytes of it are due.
[[nodiscard]] bool keyIsComplete(std::string_view soFar);

}  // namespace host
