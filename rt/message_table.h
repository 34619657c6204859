#pragma once
// Every text of the error trap, by its 16-bit code.
#include <cstdint>
#include <string_view>

namespace rt {

namespace text {
inline constexpr std::uint16_t hitAnyKey = 0x8007;
inline constexpr std::uint16_t in = 0x8008;
inline constexpr std::uint16_t of = 0x8009;
inline constexpr std::uint16_t line = 0x800A;
inline constexpr std::uint16_t module = 0x800B;
inline constexpr std::uint16_t atAddress = 0x800C;
inline constexpr std::uint16_t breakMessage = 0x800D;
inline constexpr std::uint16_t unprintable = 0x10FF;
}  // namespace text

class MessageTable {
 public:
  // The text under exactly this code, or "Unprintable error" when there is none.
  static std::string_view lookup(std::uint16_t code);
  // The message of an error number: class 0 numbers are kept under 0x1000 + number.
  static std::string_view messageOf(std::uint16_t errorNumber);
};

}  // namespace rt
