#include "host/dos/dos_names.h"

#include <array>

namespace host::dos_names {
namespace {

constexpr std::size_t nameLength = 8;
constexpr std::size_t extensionLength = 3;

constexpr bool isNameCharacterByRule(unsigned char c) {
  if (c >= 128) {
    return true;  // code page characters
  }
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return true;
  }
  constexpr std::string_view punctuation = "!#$%&'()-@^_`{}~";
  return punctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

// The rule above for every byte, looked up: each component of every path is checked.
constexpr std::array<bool, 256> nameCharacters = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) {
    table[c] = isNameCharacterByRule(static_cast<unsigned char>(c));
  }
  return table;
}();

bool isNameCharacter(unsigned char c) { return nameCharacters[c]; }

bool isWildcard(char c) { return c == '*' || c == '?'; }

std::string_view trimPadding(std::string_view part) {
  while (!part.empty() && part.back() == ' ') {
    part.remove_suffix(1);
  }
  return part;
}

bool allNameCharacters(std::string_view part, bool wildcards) {
  for (const char c : part) {
    if (!isNameCharacter(static_cast<unsigned char>(c)) && !(wildcards && isWildcard(c))) {
      return false;
    }
  }
  return true;
}

// The name or extension field of a find template: "*" fills the rest with "?", a shorter
// part is padded with blanks as in a directory entry.
void fillField(std::string_view part, std::size_t width, char* field) {
  std::size_t i = 0;
  for (; i < part.size() && i < width; ++i) {
    // Whatever follows the star in the same part is ignored: both "A*" and "A*B" become A and
    // seven question marks in a field of eight.
    if (part[i] == '*') {
      for (; i < width; ++i) {
        field[i] = '?';
      }
      return;
    }
    field[i] = part[i];
  }
  for (; i < width; ++i) {
    field[i] = ' ';
  }
}

// FTP.EXT becomes FTP, five blanks and EXT. Without a dot the extension field is three blanks.
std::array<char, nameLength + extensionLength> templateOf(std::string_view name) {
  std::array<char, nameLength + extensionLength> fields{};
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  fillField(base, nameLength, fields.data());
  fillField(extension, extensionLength, fields.data() + nameLength);
  return fields;
}

}  // namespace

std::string toUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return result;
}

std::string toLower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return result;
}

bool isValidName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > nameLength || !allNameCharacters(base, false)) {
    return false;
  }
  if (dot == std::string_view::npos) {
    return true;
  }
  // A dot with nothing after it fails here, although parseComponent accepts "NAME." and drops the
  // dot.
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= extensionLength &&
         allNameCharacters(extension, false);
}

std::optional<Component> parseComponent(std::string_view text, bool wildcards) {
  const std::size_t dot = text.find('.');
  std::string_view base = text.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  // Blanks at the end of the name or the extension are the padding of a directory entry's
  // fields, as DOS's own name handling reads them: "PKT " names PKT.
  base = trimPadding(base);
  extension = trimPadding(extension);
  if (base.empty() || extension.find('.') != std::string_view::npos) {
    return std::nullopt;
  }
  if (!allNameCharacters(base, wildcards) || !allNameCharacters(extension, wildcards)) {
    return std::nullopt;
  }
  base = base.substr(0, nameLength);
  extension = extension.substr(0, extensionLength);
  // Both forms are at most 12 characters, made here and kept inside the strings: no
  // allocation, one copy each.
  char written[nameLength + 1 + extensionLength];
  std::size_t length = base.copy(written, base.size());
  if (!extension.empty()) {
    written[length++] = '.';
    length += extension.copy(written + length, extension.size());
  }
  char upper[sizeof written];
  for (std::size_t i = 0; i < length; ++i) {
    upper[i] = toUpper(written[i]);
  }
  std::optional<Component> component(std::in_place);
  component->written.assign(written, length);
  component->upper.assign(upper, length);
  return component;
}

std::optional<Device> deviceNamed(std::string_view component) {
  const std::string_view written = trimPadding(component.substr(0, component.find('.')));
  // Every name a file call is given is asked: the names are 3 and 4 characters long, and only
  // such a name is made upper case, in place.
  if (written.size() < 3 || written.size() > 4) {
    return std::nullopt;
  }
  char upper[4] = {};
  for (std::size_t at = 0; at < written.size(); ++at) {
    upper[at] = toUpper(written[at]);
  }
  const std::string_view base(upper, written.size());
  if (base == "NUL") {
    return Device::null;
  }
  if (base == "CON") {
    return Device::console;
  }
  if (base == "PRN" || base == "LPT1") {
    return Device::printer;
  }
  if (base == "AUX" || base == "COM1") {
    return Device::serial;
  }
  return std::nullopt;
}

bool hasWildcard(std::string_view text) {
  for (const char c : text) {
    if (isWildcard(c)) {
      return true;
    }
  }
  return false;
}

std::string creationName(std::string_view written) {
  for (const char c : written) {
    if (c >= 'a' && c <= 'z') {
      return std::string(written);
    }
  }
  return toLower(written);
}

bool matchesPattern(std::string_view pattern, std::string_view name) {
  const auto wanted = templateOf(pattern);
  const auto have = templateOf(name);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    // A question mark also accepts a blank, so "F?.EXT" matches F.EXT and "*.*" matches a name
    // without an extension. The pattern "*" alone leaves the extension field blank and matches
    // only names that have none.
    if (wanted[i] != '?' && wanted[i] != have[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace host::dos_names
