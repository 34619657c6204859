#include "shell/prompt.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

#include "host/process/local_time.h"
#include "shell/path_parts.h"
#include "shell/shell_io.h"

namespace shell {
namespace {

constexpr std::string_view usualPrompt = "$P$G";

std::string drivePath(host::Dos& dos) {
  const std::uint8_t drive = dos.currentDrive();
  const auto path = currentPath(dos, drive);
  // Without a path the drive alone is shown; drives count from 0, so 2 gives "C:".
  return path ? *path : std::string{static_cast<char>('A' + drive), ':'};
}

std::string timeOrDate(char code) {
  const std::time_t now = std::time(nullptr);
  const std::tm local = host::localTimeOf(now);
  char text[32];
  if (code == 'T') {
    // The clock is read in whole seconds, so the hundredths are always 00; the hour is padded with
    // a blank, as in " 9:05:07.00".
    std::snprintf(text, sizeof text, "%2d:%02d:%02d.%02d", local.tm_hour, local.tm_min,
                  local.tm_sec, 0);
    return text;
  }
  static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // tm_mon counts from 0 and tm_year from 1900: 0 and 95 print as month 01 and year 1995.
  std::snprintf(text, sizeof text, "%s %02d-%02d-%04d",
                days[static_cast<std::size_t>(local.tm_wday)], local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return text;
}

// What a "$" code that stands for a character gives; nothing for the other codes.
std::optional<std::string_view> characterOf(char code) {
  switch (code) {
    case 'G':
      return ">";
    case 'L':
      return "<";
    case 'B':
      return "|";
    case 'Q':
      return "=";
    case '$':
      return "$";
    case '_':
      return lineEnd;
    case 'E':
      return "\x1b";
    case 'H':
      return "\b";
    default:
      return std::nullopt;
  }
}

// What one "$" code (upper case) shows.
std::string expandCode(Session& session, char code) {
  if (const auto character = characterOf(code)) {
    return std::string(*character);
  }
  switch (code) {
    case 'P':
      return drivePath(session.dos);
    case 'N':
      return std::string(1, static_cast<char>('A' + session.dos.currentDrive()));
    case 'T':
    case 'D':
      return timeOrDate(code);
    case 'V': {
      const host::DosVersion version = session.dos.version();
      char words[40];
      std::snprintf(words, sizeof words, "Brixsel DOS Version %d.%02d", version.major,
                    version.minor);
      return words;
    }
    default:
      return {};  // DOS shows nothing for a code it does not know
  }
}

}  // namespace

std::string promptText(Session& session) {
  const std::string format = session.environment.get("PROMPT").value_or(std::string(usualPrompt));
  std::string text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '$' || i + 1 == format.size()) {
      text += format[i];
      continue;
    }
    const char code = static_cast<char>(std::toupper(static_cast<unsigned char>(format[++i])));
    text += expandCode(session, code);
  }
  return text;
}

}  // namespace shell
