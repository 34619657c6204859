#include "host/terminal/posix/terminal_capabilities.h"

#include <termios.h>

#include <array>
#include <cctype>
#include <utility>

#include "host/terminal/terminal_key_decoder.h"

// The terminfo header defines many capability names as macros; it stays inside this file.
#include <term.h>

namespace host {

namespace {

// Bits a character takes on the line (start, eight data bits), as terminfo reckons padding.
constexpr long kBitsPerCharacter = 9;
// No delay of a capability is anywhere near this; a bigger one is a broken entry.
constexpr long kMaxPadCharacters = 4096;

struct LineSpeed {
  speed_t code;
  int baud;
};

// The line speeds termios names, in bits per second.
constexpr std::array<LineSpeed, 18> kLineSpeeds{{
    {B50, 50},
    {B75, 75},
    {B110, 110},
    {B134, 134},
    {B150, 150},
    {B200, 200},
    {B300, 300},
    {B600, 600},
    {B1200, 1200},
    {B1800, 1800},
    {B2400, 2400},
    {B4800, 4800},
    {B9600, 9600},
    {B19200, 19200},
    {B38400, 38400},
    {B57600, 57600},
    {B115200, 115200},
    {B230400, 230400},
}};

// Any speed not in the table is reckoned as 38400; a hung-up line (B0) has none.
int baudOf(speed_t speed) {
  if (speed == B0) {
    return 0;
  }
  for (const LineSpeed& line : kLineSpeeds) {
    if (line.code == speed) {
      return line.baud;
    }
  }
  return 38400;
}

struct Delay {
  long tenthsOfMilliseconds = 0;
  bool mandatory = false;
  std::size_t length = 0;  // of the whole "$<...>"
};

// A delay "$<" digits ["." digit] ["*" | "/"]... ">" at `at`, or none when the text there is
// not one.
std::optional<Delay> delayAt(const std::string& text, std::size_t at) {
  if (text.compare(at, 2, "$<") != 0) {
    return std::nullopt;
  }
  Delay delay;
  std::size_t next = at + 2;
  bool digits = false;
  while (next < text.size() && std::isdigit(static_cast<unsigned char>(text[next])) != 0) {
    // The clamp keeps a long run of digits from overflowing the sum.
    delay.tenthsOfMilliseconds =
        std::min(delay.tenthsOfMilliseconds * 10 + (text[next] - '0'), 100000L);
    digits = true;
    ++next;
  }
  delay.tenthsOfMilliseconds *= 10;
  if (next < text.size() && text[next] == '.') {
    ++next;
    if (next < text.size() && std::isdigit(static_cast<unsigned char>(text[next])) != 0) {
      delay.tenthsOfMilliseconds += text[next] - '0';
      digits = true;
      ++next;
    }
    // Digits past the first decimal are skipped, so 2.57 counts as 2.5.
    while (next < text.size() && std::isdigit(static_cast<unsigned char>(text[next])) != 0) {
      ++next;
    }
  }
  // "*" scales the delay by the lines affected; every capability used here affects one.
  while (next < text.size() && (text[next] == '*' || text[next] == '/')) {
    delay.mandatory = delay.mandatory || text[next] == '/';
    ++next;
  }
  // Without a digit or the closing ">" this is ordinary text, which the caller copies unchanged.
  if (!digits || next >= text.size() || text[next] != '>') {
    return std::nullopt;
  }
  delay.length = next + 1 - at;
  return delay;
}

bool delayNeeded(const Delay& delay, const PaddingRule& rule) {
  if (delay.mandatory) {
    return true;
  }
  // With no pb in the entry the threshold is 0, so every speed reaches it.
  return !rule.xonXoff && rule.baudRate >= rule.paddingBaudRate;
}

// As many pad characters as the line sends in the delay. A terminal that takes none gets
// none: the frame goes out in one write, so there is nowhere to wait.
std::string padCharacters(const Delay& delay, const PaddingRule& rule) {
  if (rule.noPadCharacter || rule.baudRate <= 0) {
    return {};
  }
  // Rounded up, so the pause is not cut short. For 5 ms at 9600 baud, 50 * 9600 / 90000 is 5.33,
  // giving 6 characters; the 10000 is tenths of a millisecond per second.
  const long count =
      std::min((delay.tenthsOfMilliseconds * rule.baudRate + kBitsPerCharacter * 10000 - 1) /
                   (kBitsPerCharacter * 10000),
               kMaxPadCharacters);
  return std::string(static_cast<std::size_t>(count), rule.padCharacter);
}

// Needs a current terminfo entry. Absent or unknown flags and numbers come back as zero or
// negative, which the comparisons turn into false and 0.
PaddingRule readPaddingRule(int fd) {
  PaddingRule rule;
  rule.xonXoff = tigetflag("xon") > 0;
  rule.paddingBaudRate = std::max(tigetnum("pb"), 0);
  rule.noPadCharacter = tigetflag("npc") > 0;
  const char* pad = tigetstr("pad");
  if (pad != nullptr && pad != reinterpret_cast<const char*>(-1) && pad[0] != '\0') {
    rule.padCharacter = pad[0];
  }
  termios mode{};
  // When `fd` has no terminal mode to read, the rate is 0 and no pad characters are sent.
  rule.baudRate = ::tcgetattr(fd, &mode) == 0 ? baudOf(::cfgetospeed(&mode)) : 0;
  return rule;
}

std::string stringCapability(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr answers (char*)-1 for a name that is no string capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
    return {};
  }
  return value;
}

int numberCapability(const char* name) {
  const int value = tigetnum(name);
  return value > 0 ? value : 0;
}

bool flagCapability(const char* name) { return tigetflag(name) > 0; }

TerminalCapabilities readCurrentEntry(int fd) {
  TerminalCapabilities caps;
  caps.padding = readPaddingRule(fd);
  caps.cursorAddress = stringCapability("cup");
  caps.scrollRegion = stringCapability("csr");
  caps.scrollForward = stringCapability("ind");
  caps.ringBell = stringCapability("bel");
  caps.hideCursor = stringCapability("civis");
  caps.normalCursor = stringCapability("cnorm");
  caps.foreground = stringCapability("setaf");
  caps.background = stringCapability("setab");
  caps.resetAttributes = stringCapability("sgr0");
  caps.clearToLineEnd = stringCapability("el");
  caps.clearToScreenEnd = stringCapability("ed");
  caps.clearScreen = stringCapability("clear");
  caps.saveCursor = stringCapability("sc");
  caps.restoreCursor = stringCapability("rc");
  caps.askCursor = stringCapability("u7");
  caps.cursorReport = stringCapability("u6");
  for (const auto& [name, key] : TerminalKeyDecoder::terminfoNames()) {
    if (std::string sequence = stringCapability(name.c_str()); !sequence.empty()) {
      caps.keys.emplace(name, std::move(sequence));
    }
  }
  caps.lineCount = numberCapability("lines");
  caps.columnCount = numberCapability("cols");
  caps.autoMargins = flagCapability("am");
  caps.deferredWrap = flagCapability("xenl");
  caps.backgroundErase = flagCapability("bce");
  for (std::string* plain :
       {&caps.scrollForward, &caps.ringBell, &caps.hideCursor, &caps.normalCursor,
        &caps.resetAttributes, &caps.clearToLineEnd, &caps.clearToScreenEnd, &caps.clearScreen,
        &caps.saveCursor, &caps.restoreCursor, &caps.askCursor}) {
    *plain = withPadding(*plain, caps.padding);
  }
  return caps;
}

}  // namespace

std::optional<TerminalCapabilities> loadCapabilities(int fd) {
  // The entry current before the call is kept so that it can be put back afterwards.
  TERMINAL* const previous = cur_term;
  int status = 0;
  // Passing `status` makes setupterm return an error; with a null pointer it would print a message
  // and exit the process.
  if (setupterm(nullptr, fd, &status) != 0) {
    return std::nullopt;
  }
  TerminalCapabilities caps = readCurrentEntry(fd);
  // Freeing comes last: the tigetstr results point into the entry, and `caps` holds its own copies
  // by now.
  TERMINAL* const ours = set_curterm(previous);
  del_curterm(ours);
  return caps;
}

std::string withPadding(const std::string& capability, const PaddingRule& rule) {
  if (capability.find("$<") == std::string::npos) {
    return capability;
  }
  std::string sendable;
  std::size_t at = 0;
  while (at < capability.size()) {
    const std::optional<Delay> delay = delayAt(capability, at);
    // A "$" that starts no delay is copied as one character, and the search resumes right after
    // it.
    if (!delay) {
      sendable += capability[at++];
      continue;
    }
    if (delayNeeded(*delay, rule)) {
      sendable += padCharacters(*delay, rule);
    }
    // The delay's text is skipped even when no padding is sent, so it never reaches the terminal
    // as characters.
    at += delay->length;
  }
  return sendable;
}

std::string formatCapability(const std::string& capability, int first, const PaddingRule& rule) {
  if (capability.empty()) {
    return {};
  }
  // tiparm leaves the "$<...>" parts in place, so padding follows it. Its result lies in a buffer
  // the library reuses, hence the immediate copy into a string.
  const char* text = tiparm(capability.c_str(), first);
  return text == nullptr ? std::string() : withPadding(text, rule);
}

std::string formatCapability(const std::string& capability, int first, int second,
                             const PaddingRule& rule) {
  if (capability.empty()) {
    return {};
  }
  const char* text = tiparm(capability.c_str(), first, second);
  return text == nullptr ? std::string() : withPadding(text, rule);
}

}  // namespace host
