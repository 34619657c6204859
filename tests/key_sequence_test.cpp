// Where one key ends in the bytes a terminal sends, so that a swallowed key leaves no tail.
#include "host/terminal/key_sequence.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Key {
  const char* name;
  std::string bytes;
};

// A failure names the case and shows its bytes escaped, never as a raw dump of the object.
void PrintTo(const Key& key, std::ostream* out) {
  *out << key.name << ' ' << ::testing::PrintToString(key.bytes);
}

// Each key is incomplete at every shorter length and complete at its own.
class WholeKeys : public ::testing::TestWithParam<Key> {};

TEST_P(WholeKeys, CompleteExactlyAtTheirLastByte) {
  const std::string& bytes = GetParam().bytes;
  for (std::size_t length = 1; length < bytes.size(); ++length) {
    EXPECT_FALSE(host::keyIsComplete(bytes.substr(0, length))) << length;
  }
  EXPECT_TRUE(host::keyIsComplete(bytes));
}

INSTANTIATE_TEST_SUITE_P(KeySequence, WholeKeys,
                         ::testing::Values(Key{"letter", "a"}, Key{"controlKey", "\x03"},
                                           Key{"cursorUp", "\x1b[A"},
                                           Key{"functionKeyF5", "\x1b[15~"},
                                           Key{"shiftedCursor", "\x1b[1;2C"},
                                           Key{"keypadF1", "\x1bOP"}, Key{"altX", "\x1bx"},
                                           Key{"twoByteCharacter", "\xc3\xa9"},
                                           Key{"threeByteCharacter", "\xe2\x82\xac"},
                                           Key{"fourByteCharacter", "\xf0\x9f\x98\x80"}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(KeySequence, TakesNoMoreThanOneKeyWhenTheBytesAreNoSequence) {
  // A lead byte followed by no continuation, or a byte that cannot start one.
  EXPECT_TRUE(host::keyIsComplete("\xc3x"));
  EXPECT_TRUE(host::keyIsComplete("\x80"));
  EXPECT_TRUE(host::keyIsComplete("\xff"));
  // A control sequence that never ends stops at a length no key has.
  EXPECT_TRUE(host::keyIsComplete("\x1b[" + std::string(14, '1')));
  EXPECT_FALSE(host::keyIsComplete(""));
}

}  // namespace
