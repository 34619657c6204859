#pragma once
// DOS 8.3 names: which names are valid, how a written name becomes the name DOS compares
// (upper case) and the name created on the host, and how find patterns match.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host::dos_names {

// The letters a to z made upper case; every other byte unchanged (no code page rules).
constexpr char toUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string toUpper(std::string_view text);
// Whether `upper` is `text` made upper case by that rule: `text` in any case.
constexpr bool isUpperOf(std::string_view upper, std::string_view text) {
  if (upper.size() != text.size()) {
    return false;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (toUpper(text[at]) != upper[at]) {
      return false;
    }
  }
  return true;
}
std::string toLower(std::string_view text);

// A valid 8.3 name as it stands in a directory: a name of 1 to 8 characters and, after one
// dot, an extension of 1 to 3; only characters DOS allows in names (letters, digits,
// ! # $ % & ' ( ) - @ ^ _ ` { } ~ and bytes from 128). Host entries failing this are never
// seen through DOS.
bool isValidName(std::string_view name);

// A name component as a DOS call receives it, in both forms the layer needs.
struct Component {
  std::string written;  // as written, with a trailing lone dot removed ("uABC." -> "uABC")
  std::string upper;    // what DOS compares: written made upper case
};

// Reads one component of a DOS path as DOS does: blanks ending the name part or the extension
// are padding ("PKT " is PKT), an overlong name part is cut to 8 and an overlong extension to
// 3 characters, and "NAME." names NAME. Empty names, a second dot and
// forbidden characters give nothing. With `wildcards`, "*" and "?" are accepted too.
std::optional<Component> parseComponent(std::string_view text, bool wildcards = false);

bool hasWildcard(std::string_view text);

// The character devices that DOS shows in every directory, with or without an extension:
// NUL, CON, PRN and LPT1 (one printer), AUX and COM1 (one serial port). No file of such a
// name can be created or seen.
enum class Device { null, console, printer, serial };
std::optional<Device> deviceNamed(std::string_view component);

// The host name a DOS name is created under: as written, except that a name without any of
// the letters a to z is created in lower case (FTP.EXT -> ftp.ext, uABC.041 stays).
std::string creationName(std::string_view written);

// DOS find-pattern matching over the 11 character name/extension fields: "*" fills the rest
// of its field with "?", "?" matches any character or the padding of a shorter field.
// `pattern` and `name` are upper case; `name` is a valid name.
bool matchesPattern(std::string_view pattern, std::string_view name);

}  // namespace host::dos_names
