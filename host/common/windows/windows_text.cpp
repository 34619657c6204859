/*
 * Converts text between UTF-16 and two narrow forms. The UTF-8 pair calls the Windows API twice,
 * for the length and then for the text. The DOS pair goes character by character through one
 * mapping, pcCharacter, read forwards one way and searched backwards the other.
 */
#include "host/common/windows/windows_text.h"

#include <windows.h>

#include <array>

#include "host/common/pc_character_set.h"

namespace host {
namespace {

wchar_t wideOfByte(unsigned char byte) {
  if (byte < 0x80) {
    return static_cast<wchar_t>(byte);
  }
  return static_cast<wchar_t>(pcCharacter(byte));
}

// The high half of the PC character set by UTF-16 code, for the way back.
std::optional<char> byteOfWide(wchar_t c) {
  if (c < 0x80) {
    return static_cast<char>(c);
  }
  // Built once, at the first character above ASCII, from wideOfByte itself, so the two directions
  // agree. Entry i stands for byte 0x80 + i: a match at entry 2 gives 0x82.
  static const std::array<wchar_t, 128> high = [] {
    std::array<wchar_t, 128> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
      table[i] = wideOfByte(static_cast<unsigned char>(0x80 + i));
    }
    return table;
  }();
  for (std::size_t i = 0; i < high.size(); ++i) {
    if (high[i] == c) {
      return static_cast<char>(0x80 + i);
    }
  }
  return std::nullopt;
}

}  // namespace

std::wstring wideOfUtf8(std::string_view text) {
  // The API treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) {
    return {};
  }
  // The text's length is passed explicitly, so the count includes no terminating null.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string utf8OfWide(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                      nullptr, nullptr);
  return narrow;
}

std::wstring wideOfDosBytes(std::string_view bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  for (const char byte : bytes) {
    wide += wideOfByte(static_cast<unsigned char>(byte));
  }
  return wide;
}

std::optional<std::string> dosBytesOfWide(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const wchar_t c : text) {
    const auto byte = byteOfWide(c);
    // One such character fails the whole text.
    if (!byte) {
      return std::nullopt;
    }
    bytes += *byte;
  }
  return bytes;
}

}  // namespace host
