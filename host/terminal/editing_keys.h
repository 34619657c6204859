#pragma once
// The keys of DOS's line input and of the line editing beyond it, as the interpreter's prompt
// reads them: a character, or one of the keys that edit the line. The terminal's byte
// sequences and the Windows console's key events both end up as one of these, so that the
// editing itself is the same on every host.
#include <cstdint>
#include <string>

namespace host {

enum class EditingKey : std::uint8_t {
  character,  // `text` holds its bytes
  unknown,    // a key the line input does not know: ignored, never inserted
  enter,
  escape,
  backspace,
  endOfFile,    // F6 (on the Windows console Ctrl+Z too): the ^Z character
  endOfInput,   // Ctrl+D on a terminal: what ended the input there before (no DOS key)
  copyOne,      // F1
  copyUpTo,     // F2, then the character
  copyRest,     // F3
  skipUpTo,     // F4, then the character
  newTemplate,  // F5
  insert,
  del,
  left,
  right,
  up,
  down,
  home,
  end,
  wordLeft,   // Ctrl+Left
  wordRight,  // Ctrl+Right
};

struct KeyPress {
  EditingKey key = EditingKey::unknown;
  std::string text;
};

}  // namespace host
