#pragma once
// Text at the Windows API, which speaks UTF-16: host paths and the environment are kept as
// UTF-8 on our side; DOS bytes (names, command tails, console text) are the PC character set,
// ASCII below 128 and the PC's letters and signs above.
#include <optional>
#include <string>
#include <string_view>

namespace host {

std::wstring wideOfUtf8(std::string_view text);
std::string utf8OfWide(std::wstring_view text);

std::wstring wideOfDosBytes(std::string_view bytes);
// None when a character has no byte in the PC character set.
std::optional<std::string> dosBytesOfWide(std::wstring_view text);

}  // namespace host
