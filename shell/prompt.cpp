/*
 * Expands the prompt format in one pass from left to right, copying plain characters and replacing
 * each $ pair. promptText asks the session's DOS for drive, path and version, and the host's clock
 * for time and date, on every call, so the text follows each change of directory.
 */
#include "shell/prompt.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>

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

}  // namespace

std::string promptText(Session& session) {
  const std::string format = session.environment.get("PROMPT").value_or(std::string(usualPrompt));
  std::string text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A $ at the very end has no code after it and is shown as itself; this test also keeps the
    // ++i below inside the text.
    if (format[i] != '$' || i + 1 == format.size()) {
      text += format[i];
      continue;
    }
    // Steps over the code as well as the $, and takes either case; toupper needs the unsigned char
    // cast for bytes above 127.
    const char code = static_cast<char>(std::toupper(static_cast<unsigned char>(format[++i])));
    switch (code) {
      case 'P':
        text += drivePath(session.dos);
        break;
      case 'N':
        text += static_cast<char>('A' + session.dos.currentDrive());
        break;
      case 'G':
        text += '>';
        break;
      case 'L':
        text += '<';
        break;
      case 'B':
        text += '|';
        break;
      case 'Q':
        text += '=';
        break;
      case '$':
        text += '$';
        break;
      case 'T':
      case 'D':
        text += timeOrDate(code);
        break;
      case 'V': {
        const host::DosVersion version = session.dos.version();
        char words[40];
        std::snprintf(words, sizeof words, "Brixsel DOS Version %d.%02d", version.major,
                      version.minor);
        text += words;
        break;
      }
      case '_':
        text += lineEnd;
        break;
      case 'E':
        text += '\x1b';
        break;
      case 'H':
        text += '\b';
        break;
      default:
        break;  // DOS shows nothing for a code it does not know
    }
  }
  return text;
}

}  // namespace shell
