#pragma once
// What a terminal can do, read once from its terminfo entry. Only the strings are kept, so
// nothing of the terminfo library's global state outlives the reading.
#include <optional>
#include <string>

namespace host {

struct TerminalCapabilities {
  std::string cursorAddress;    // cup
  std::string scrollRegion;     // csr
  std::string scrollForward;    // ind
  std::string ringBell;         // bel
  std::string hideCursor;       // civis
  std::string normalCursor;     // cnorm
  std::string foreground;       // setaf
  std::string background;       // setab
  std::string resetAttributes;  // sgr0
  std::string clearToLineEnd;   // el
  std::string saveCursor;       // sc
  std::string restoreCursor;    // rc
  std::string askCursor;        // u7
  std::string cursorReport;     // u6
  int lineCount = 0;            // 0 when the entry gives none
  int columnCount = 0;
  bool autoMargins = false;      // am: writing the last column moves the cursor on
  bool deferredWrap = false;     // xenl: ... only at the next character
  bool backgroundErase = false;  // bce: erasing fills with the current background
};

// The entry named by TERM, for the terminal on `fd`; none when there is no such entry.
std::optional<TerminalCapabilities> loadCapabilities(int fd);

// A parameterised capability with its numbers filled in; empty when the capability is.
std::string formatCapability(const std::string& capability, int first);
std::string formatCapability(const std::string& capability, int first, int second);

}  // namespace host
