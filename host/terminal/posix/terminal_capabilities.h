#pragma once
// What a terminal can do, read once from its terminfo entry. Only the strings are kept, so
// nothing of the terminfo library's global state outlives the reading.
#include <map>
#include <optional>
#include <string>

namespace host {

// What decides whether the delays that terminfo writes into a capability ($<5>, $<2*/>) are
// needed, and how they are kept: padding is timing, sent as pad characters, never as text.
struct PaddingRule {
  bool xonXoff = true;          // xon: the terminal holds the sender back itself
  int paddingBaudRate = 0;      // pb: no padding below this speed; 0 when the entry gives none
  int baudRate = 0;             // the line's output speed in bits per second
  char padCharacter = '\0';     // pad
  bool noPadCharacter = false;  // npc: the terminal takes no pad characters
};

// The capability with each delay either dropped (not needed: an xon terminal, or a line too
// slow for padding) or turned into as many pad characters as the line sends in that time. A
// mandatory delay ("/") is kept even with xon. Text that is no delay stays as it is.
std::string withPadding(const std::string& capability, const PaddingRule& rule);

struct TerminalCapabilities {
  std::string cursorAddress;     // cup
  std::string scrollRegion;      // csr
  std::string scrollForward;     // ind
  std::string ringBell;          // bel
  std::string hideCursor;        // civis
  std::string normalCursor;      // cnorm
  std::string foreground;        // setaf
  std::string background;        // setab
  std::string resetAttributes;   // sgr0
  std::string clearToLineEnd;    // el
  std::string clearToScreenEnd;  // ed
  std::string clearScreen;       // clear: the whole screen, cursor home
  std::string saveCursor;        // sc
  std::string restoreCursor;     // rc
  std::string askCursor;         // u7
  std::string cursorReport;      // u6
  // What the keys of the line input send (terminal_key_decoder.h): terminfo name to sequence.
  std::map<std::string, std::string> keys;
  int lineCount = 0;  // 0 when the entry gives none
  int columnCount = 0;
  bool autoMargins = false;      // am: writing the last column moves the cursor on
  bool deferredWrap = false;     // xenl: ... only at the next character
  bool backgroundErase = false;  // bce: erasing fills with the current background
  PaddingRule padding;
};

// The entry named by TERM, for the terminal on `fd`; none when there is no such entry. The
// strings without parameters come with their padding applied already; the others get it when
// they are formatted.
std::optional<TerminalCapabilities> loadCapabilities(int fd);

// A parameterised capability with its numbers filled in and its padding applied by `rule`;
// empty when the capability is.
std::string formatCapability(const std::string& capability, int first,
                             const PaddingRule& rule = {});
std::string formatCapability(const std::string& capability, int first, int second,
                             const PaddingRule& rule = {});

}  // namespace host
