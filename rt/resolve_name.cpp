#include "rt/resolve_name.h"

#include <array>
#include <cstdint>

#include "host/dos/dos_names.h"
#include "host/dos/dos_path.h"
#include "rt/device_failure.h"
#include "rt/run_error.h"

namespace rt {
namespace {

constexpr std::size_t kNamePartLength = 8;
constexpr std::size_t kExtensionLength = 3;
// "X:\": the root of a full name, which ".." cannot remove.
constexpr std::size_t kRootLength = 3;

using host::dos_names::toUpper;

constexpr bool isForbiddenByRule(unsigned char c) {
  if (c < 32) {
    return true;
  }
  constexpr std::string_view kForbidden = "\"+,:;<=>[]|";
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// The rule above for every byte, looked up: each character of every name is checked.
constexpr std::array<bool, 256> kForbiddenBytes = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) {
    table[c] = isForbiddenByRule(static_cast<unsigned char>(c));
  }
  return table;
}();

bool isForbidden(char c) { return kForbiddenBytes[static_cast<unsigned char>(c)]; }

[[noreturn]] void badFileName() { raiseError(error::badFileName); }

// "\" + the drive's current directory + "\", as DOS reports it.
std::string currentDirectoryPrefix(host::Dos& dos, char driveLetter) {
  // Only letters name drives DOS can be asked about; function 47h takes 0 for the current
  // drive, so a stray "@:" must not quietly become it.
  if (driveLetter < 'A' || driveLetter > 'Z') {
    raiseError(error::deviceUnavailable);
  }
  const auto drive = static_cast<std::uint8_t>(driveLetter - 'A' + 1);
  const host::DosResult<std::string> directory = dos.currentDirectory(drive);
  raiseOnDeviceFailure(dos, directory.status);
  if (!directory.ok()) {
    raiseError(error::deviceUnavailable);
  }
  std::string prefix = "\\" + directory.value;
  if (prefix.back() != '\\') {
    prefix += '\\';
  }
  return prefix;
}

// ".." takes the component before it away; `full` ends in the separator that follows that
// component.
void removeLastComponent(std::string& full) {
  if (full.size() <= kRootLength) {
    badFileName();
  }
  std::size_t start = full.size() - 1;
  while (start > 0 && !host::isPathSeparator(full[start - 1])) {
    --start;
  }
  full.resize(start);
}

// One ordinary component in 8.3 form: a ninth character of the name part starts the
// extension, and characters beyond the third of the extension are dropped.
void appendComponent(std::string& full, std::string_view component) {
  std::size_t nameLength = 0;
  std::size_t extensionLength = 0;
  bool inExtension = false;
  for (std::size_t i = 0; i < component.size(); ++i) {
    const char c = component[i];
    if (isForbidden(c)) {
      badFileName();
    }
    if (c == '.') {
      if (i == 0 || inExtension) {
        badFileName();
      }
      inExtension = true;
      full += '.';
      continue;
    }
    if (!inExtension && nameLength < kNamePartLength) {
      full += toUpper(c);
      ++nameLength;
      continue;
    }
    if (!inExtension) {
      inExtension = true;
      full += '.';
    }
    if (extensionLength < kExtensionLength) {
      full += toUpper(c);
      ++extensionLength;
    }
  }
}

// The name after its drive and current directory; `full` ends in a separator whenever a
// component starts.
void appendPath(std::string& full, std::string_view rest) {
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < rest.size() && !host::isPathSeparator(rest[end])) {
      ++end;
    }
    const std::string_view component = rest.substr(start, end - start);
    const bool separatorFollows = end < rest.size();
    // A "." or ".." at the very end counts as if a separator followed it.
    if (component == "..") {
      removeLastComponent(full);
    } else if (component != ".") {
      appendComponent(full, component);
      if (separatorFollows) {
        full += rest[end];
      }
    }
    if (!separatorFollows) {
      return;
    }
    start = end + 1;
  }
}

bool holdsWildcard(std::string_view full) {
  return full.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

std::string resolveName(host::Dos& dos, std::string_view name, bool allowWildcards) {
  std::string full;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    full += toUpper(rest[0]);
    rest.remove_prefix(2);
  } else {
    full += static_cast<char>('A' + dos.currentDrive());
  }
  full += ':';
  if (rest.empty() || !host::isPathSeparator(rest.front())) {
    full += currentDirectoryPrefix(dos, full.front());
  }
  appendPath(full, rest);
  if (full.size() > maxFullNameLength) {
    badFileName();
  }
  if (!allowWildcards && holdsWildcard(full)) {
    badFileName();
  }
  return full;
}

}  // namespace rt
