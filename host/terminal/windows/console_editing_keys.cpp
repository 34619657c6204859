/*
 * Turns one console key event into at most one editing key and keeps no state between events. The
 * tests run in a fixed order: events that are no press are dropped, then the virtual key is looked
 * up, and what remains is judged by its character. Enter, Escape and Backspace carry control
 * characters too, so with the character test first they would come out as unknown.
 */
#include "host/terminal/windows/console_editing_keys.h"

#include <string>

#include "host/common/windows/windows_text.h"
#include "host/terminal/windows/console_key_watch.h"

namespace host {
namespace {

constexpr DWORD kControl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

std::optional<EditingKey> namedKey(WORD virtualKey, bool control) {
  switch (virtualKey) {
    case VK_RETURN:
      return EditingKey::enter;
    case VK_ESCAPE:
      return EditingKey::escape;
    case VK_BACK:
      return EditingKey::backspace;
    case VK_F1:
      return EditingKey::copyOne;
    case VK_F2:
      return EditingKey::copyUpTo;
    case VK_F3:
      return EditingKey::copyRest;
    case VK_F4:
      return EditingKey::skipUpTo;
    case VK_F5:
      return EditingKey::newTemplate;
    case VK_F6:
      return EditingKey::endOfFile;
    case VK_INSERT:
      return EditingKey::insert;
    case VK_DELETE:
      return EditingKey::del;
    case VK_LEFT:
      return control ? EditingKey::wordLeft : EditingKey::left;
    case VK_RIGHT:
      return control ? EditingKey::wordRight : EditingKey::right;
    case VK_UP:
      return EditingKey::up;
    case VK_DOWN:
      return EditingKey::down;
    case VK_HOME:
      return EditingKey::home;
    case VK_END:
      return EditingKey::end;
    case VK_TAB:
      return EditingKey::unknown;
    // Empty means only that the key has no name here; the caller then goes by its character.
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<KeyPress> editingKeyOf(const KEY_EVENT_RECORD& key) {
  if (!key.bKeyDown || isModifierKey(key.wVirtualKeyCode)) {
    return std::nullopt;
  }
  // Either Ctrl key counts, and it changes the result for Left and Right alone.
  if (const auto named = namedKey(key.wVirtualKeyCode, (key.dwControlKeyState & kControl) != 0)) {
    return KeyPress{*named, {}};
  }
  const wchar_t c = key.uChar.UnicodeChar;
  // Must come before the range test below, which would take 0x1A as unknown.
  if (c == 0x1A) {
    return KeyPress{EditingKey::endOfFile, {}};  // Ctrl+Z, DOS's ^Z as F6 gives it
  }
  // Ctrl+A, for instance, gives 0x01 and ends here.
  if (c < 0x20 || c == 0x7F) {
    return KeyPress{EditingKey::unknown, {}};  // no character, or a control character
  }
  const auto bytes = dosBytesOfWide(std::wstring_view(&c, 1));
  if (!bytes || bytes->empty()) {
    return KeyPress{EditingKey::unknown, {}};  // none in the PC character set
  }
  return KeyPress{EditingKey::character, *bytes};
}

}  // namespace host
