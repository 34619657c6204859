#include "host/terminal/key_sequence.h"

#include <cstddef>

namespace host {
namespace {

constexpr unsigned char kEscape = 0x1B;
// No key a terminal sends is longer; a run-away sequence ends here.
constexpr std::size_t kLongestKey = 16;

unsigned char byteAt(std::string_view bytes, std::size_t index) {
  return static_cast<unsigned char>(bytes[index]);
}

// ESC [ parameters... final, with the final byte in 0x40..0x7E.
bool controlSequenceComplete(std::string_view bytes) {
  if (bytes.size() < 3) {
    return false;
  }
  const unsigned char last = byteAt(bytes, bytes.size() - 1);
  return last >= 0x40 && last <= 0x7E;
}

bool escapeComplete(std::string_view bytes) {
  if (bytes.size() < 2) {
    return false;
  }
  switch (byteAt(bytes, 1)) {
    case '[':
      return controlSequenceComplete(bytes);
    case 'O':  // ESC O x: keypad and some function keys
      return bytes.size() >= 3;
    default:  // ESC x: Alt with a key
      return true;
  }
}

std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 1;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool utf8Complete(std::string_view bytes) {
  const std::size_t length = utf8Length(byteAt(bytes, 0));
  if (bytes.size() > 1 && !isContinuation(byteAt(bytes, bytes.size() - 1))) {
    return true;  // not UTF-8 after all: take no more
  }
  return bytes.size() >= length;
}

}  // namespace

bool keyIsComplete(std::string_view soFar) {
  if (soFar.empty()) {
    return false;
  }
  if (soFar.size() >= kLongestKey) {
    return true;
  }
  if (byteAt(soFar, 0) == kEscape) {
    return escapeComplete(soFar);
  }
  return utf8Complete(soFar);
}

}  // namespace host
