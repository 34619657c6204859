#pragma once
// How the PC's screen shows each of its 256 character bytes, as Unicode: the symbols of the
// control bytes, the accented letters, the box-drawing and the mathematical signs.
#include <cstdint>
#include <string>

namespace host {

// The code point the screen shows for `byte`.
char32_t pcCharacter(std::uint8_t byte);

// The same as UTF-8.
std::string pcCharacterUtf8(std::uint8_t byte);

}  // namespace host
