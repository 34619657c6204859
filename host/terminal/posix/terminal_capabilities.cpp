#include "host/terminal/posix/terminal_capabilities.h"

// The terminfo header defines many capability names as macros; it stays inside this file.
#include <term.h>

namespace host {

namespace {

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

TerminalCapabilities readCurrentEntry() {
  TerminalCapabilities caps;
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
  caps.saveCursor = stringCapability("sc");
  caps.restoreCursor = stringCapability("rc");
  caps.askCursor = stringCapability("u7");
  caps.cursorReport = stringCapability("u6");
  caps.lineCount = numberCapability("lines");
  caps.columnCount = numberCapability("cols");
  caps.autoMargins = flagCapability("am");
  caps.deferredWrap = flagCapability("xenl");
  caps.backgroundErase = flagCapability("bce");
  return caps;
}

}  // namespace

std::optional<TerminalCapabilities> loadCapabilities(int fd) {
  TERMINAL* const previous = cur_term;
  int status = 0;
  if (setupterm(nullptr, fd, &status) != 0) {
    return std::nullopt;
  }
  TerminalCapabilities caps = readCurrentEntry();
  TERMINAL* const ours = set_curterm(previous);
  del_curterm(ours);
  return caps;
}

std::string formatCapability(const std::string& capability, int first) {
  if (capability.empty()) {
    return {};
  }
  const char* text = tiparm(capability.c_str(), first);
  return text == nullptr ? std::string() : std::string(text);
}

std::string formatCapability(const std::string& capability, int first, int second) {
  if (capability.empty()) {
    return {};
  }
  const char* text = tiparm(capability.c_str(), first, second);
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace host
