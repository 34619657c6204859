#pragma once
// The bytes the console acts on instead of showing them, and its tab stops: shared by the
// console's files (the screen, the redirected stream, a command's output).
#include <string_view>

namespace rt::console_bytes {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr int kTabWidth = 8;

inline constexpr unsigned char kBell = 7;
inline constexpr unsigned char kBackspace = 8;
inline constexpr unsigned char kTab = 9;
inline constexpr unsigned char kLineFeed = 10;
inline constexpr unsigned char kHome = 11;
inline constexpr unsigned char kFormFeed = 12;
inline constexpr unsigned char kCarriageReturn = 13;
inline constexpr unsigned char kCursorRight = 28;
inline constexpr unsigned char kCursorLeft = 29;
inline constexpr unsigned char kCursorUp = 30;
inline constexpr unsigned char kCursorDown = 31;

inline bool isTabStop(int column) { return (column - 1) % kTabWidth == 0; }
inline int nextTabStop(int column) { return ((column - 1) / kTabWidth + 1) * kTabWidth + 1; }

}  // namespace rt::console_bytes
