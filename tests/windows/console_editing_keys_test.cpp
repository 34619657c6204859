// The Windows console's key events as the line input reads them: each editing key by its
// virtual key, Ctrl+Left and Ctrl+Right by word, characters in the PC character set, and the
// events that are no key press.
#include "host/terminal/windows/console_editing_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using host::EditingKey;

// Builds a console key record without a console: the tests pass its result straight to
// host::editingKeyOf. The defaults describe a plain press with no character and no modifier, so
// event(VK_F1) is enough for a function key.
KEY_EVENT_RECORD event(WORD virtualKey, wchar_t character = 0, DWORD state = 0, BOOL down = TRUE) {
  // Zeroes the fields not set below, so the scan code is 0 in every case here.
  KEY_EVENT_RECORD key{};
  key.bKeyDown = down;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = virtualKey;
  key.uChar.UnicodeChar = character;
  key.dwControlKeyState = state;
  return key;
}

struct KeyCase {
  const char* title;
  KEY_EVENT_RECORD event;
  EditingKey key;
  // Left out for keys that carry no text; the test then expects an empty string.
  std::string text = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in KeyCase's namespace;
// without it a failure would show the struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.title; }

class ConsoleEditingKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ConsoleEditingKeys, AreReadAsTheLineInputsKeys) {
  const KeyCase& c = GetParam();
  const auto key = host::editingKeyOf(c.event);
  // Stops the case here on an empty result, as reading through an empty optional below would be
  // undefined.
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->key, c.key);
  EXPECT_EQ(key->text, c.text);
}

// Keys outside the line input's set still give a value, EditingKey::unknown, even with a
// character: Tab carries 0x09 and Ctrl+A 0x01. Ctrl+Z carries 0x1a yet must match F6. U+00E9
// becomes the single byte 0x82, its code page 437 position.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleEditingKeys,
    ::testing::Values(
        KeyCase{"a letter", event('A', L'a'), EditingKey::character, "a"},
        KeyCase{"a PC character", event(0, L'\u00e9'), EditingKey::character, "\x82"},
        KeyCase{"Enter", event(VK_RETURN, L'\r'), EditingKey::enter},
        KeyCase{"Esc", event(VK_ESCAPE, 0x1b), EditingKey::escape},
        KeyCase{"Backspace", event(VK_BACK, 0x08), EditingKey::backspace},
        KeyCase{"F1", event(VK_F1), EditingKey::copyOne},
        KeyCase{"F2", event(VK_F2), EditingKey::copyUpTo},
        KeyCase{"F3", event(VK_F3), EditingKey::copyRest},
        KeyCase{"F4", event(VK_F4), EditingKey::skipUpTo},
        KeyCase{"F5", event(VK_F5), EditingKey::newTemplate},
        KeyCase{"F6", event(VK_F6), EditingKey::endOfFile},
        KeyCase{"Ctrl+Z", event('Z', 0x1a, LEFT_CTRL_PRESSED), EditingKey::endOfFile},
        KeyCase{"Ins", event(VK_INSERT), EditingKey::insert},
        KeyCase{"Del", event(VK_DELETE), EditingKey::del},
        KeyCase{"Left", event(VK_LEFT), EditingKey::left},
        KeyCase{"Right", event(VK_RIGHT), EditingKey::right},
        KeyCase{"Ctrl+Left", event(VK_LEFT, 0, LEFT_CTRL_PRESSED), EditingKey::wordLeft},
        KeyCase{"Ctrl+Right", event(VK_RIGHT, 0, RIGHT_CTRL_PRESSED), EditingKey::wordRight},
        KeyCase{"Up", event(VK_UP), EditingKey::up},
        KeyCase{"Down", event(VK_DOWN), EditingKey::down},
        KeyCase{"Home", event(VK_HOME), EditingKey::home},
        KeyCase{"End", event(VK_END), EditingKey::end},
        KeyCase{"F9 is no key of the line input", event(VK_F9), EditingKey::unknown},
        KeyCase{"Tab neither", event(VK_TAB, L'\t'), EditingKey::unknown},
        KeyCase{"nor Ctrl+A", event('A', 0x01, LEFT_CTRL_PRESSED), EditingKey::unknown}));

// Here the result must be empty, not EditingKey::unknown. The parameterised cases run as
// Keys/ConsoleEditingKeys, so this plain suite may share the name.
TEST(ConsoleEditingKeys, KeysLetGoAndModifiersAloneAreNone) {
  // Differs from the "a letter" case only in bKeyDown.
  EXPECT_FALSE(host::editingKeyOf(event('A', L'a', 0, FALSE)).has_value());
  EXPECT_FALSE(host::editingKeyOf(event(VK_SHIFT)).has_value());
  EXPECT_FALSE(host::editingKeyOf(event(VK_CONTROL, 0, LEFT_CTRL_PRESSED)).has_value());
}

}  // namespace
