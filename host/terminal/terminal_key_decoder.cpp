/*
 * Turns the bytes of one whole key press into an editing key, with text attached only when the key
 * is a character. The constructor builds a single lookup table, first from the terminfo sequences
 * it is given and then from the built-in list, and nothing changes it afterwards. Decoding goes by
 * length and first byte: one byte is judged by its value, several bytes starting with ESC are
 * looked up, and anything else passes through as text. Input that matches nothing becomes the
 * unknown key and carries no text.
 */
#include "host/terminal/terminal_key_decoder.h"

#include <array>
#include <utility>

namespace host {
namespace {

constexpr char kEscape = '\x1b';

// Sequences that terminals send whatever their entry says: an entry describes the keypad's
// application mode, which the prompt never switches on, and some entries leave keys out.
constexpr std::array<std::pair<std::string_view, EditingKey>, 44> kCommonSequences{{
    {"\x1b[A", EditingKey::up},
    {"\x1bOA", EditingKey::up},
    {"\x1b[B", EditingKey::down},
    {"\x1bOB", EditingKey::down},
    {"\x1b[C", EditingKey::right},
    {"\x1bOC", EditingKey::right},
    {"\x1b[D", EditingKey::left},
    {"\x1bOD", EditingKey::left},
    {"\x1b[H", EditingKey::home},
    {"\x1bOH", EditingKey::home},
    {"\x1b[1~", EditingKey::home},
    {"\x1b[7~", EditingKey::home},
    {"\x1b[F", EditingKey::end},
    {"\x1bOF", EditingKey::end},
    {"\x1b[4~", EditingKey::end},
    {"\x1b[8~", EditingKey::end},
    {"\x1b[2~", EditingKey::insert},
    {"\x1b[3~", EditingKey::del},
    {"\x1bOP", EditingKey::copyOne},
    {"\x1b[11~", EditingKey::copyOne},
    {"\x1bOQ", EditingKey::copyUpTo},
    {"\x1b[12~", EditingKey::copyUpTo},
    {"\x1bOR", EditingKey::copyRest},
    {"\x1b[13~", EditingKey::copyRest},
    {"\x1bOS", EditingKey::skipUpTo},
    {"\x1b[14~", EditingKey::skipUpTo},
    {"\x1b[15~", EditingKey::newTemplate},
    {"\x1b[17~", EditingKey::endOfFile},
    {"\x1b[1;5D", EditingKey::wordLeft},
    {"\x1b[1;5C", EditingKey::wordRight},
    {"\x1b[5D", EditingKey::wordLeft},
    {"\x1b[5C", EditingKey::wordRight},
    {"\x1bOd", EditingKey::wordLeft},
    {"\x1bOc", EditingKey::wordRight},
    {"\x1b[1;5A", EditingKey::unknown},
    {"\x1b[1;5B", EditingKey::unknown},
    {"\x1b[1;2D", EditingKey::unknown},
    {"\x1b[1;2C", EditingKey::unknown},
    {"\x1b[1;3D", EditingKey::unknown},
    {"\x1b[1;3C", EditingKey::unknown},
    {"\x1b[[A", EditingKey::copyOne},
    {"\x1b[[B", EditingKey::copyUpTo},
    {"\x1b[[C", EditingKey::copyRest},
    {"\x1b[[D", EditingKey::skipUpTo},
}};

// The parameter is unsigned so that bytes from 0x80 up fall through to the character case; as
// negative values of a signed char they would pass the test for control bytes below.
KeyPress singleByte(unsigned char byte) {
  switch (byte) {
    case '\r':
    case '\n':
      return {EditingKey::enter, {}};
    case kEscape:
      return {EditingKey::escape, {}};
    case 0x08:
    case 0x7F:
      return {EditingKey::backspace, {}};
    case 0x1A:
      // Ctrl+Z on a terminal is the suspend key users know, which the prompt takes from
      // nobody: it changes nothing. F6 gives the ^Z.
      return {EditingKey::unknown, {}};
    case 0x04:
      return {EditingKey::endOfInput, {}};
    default:
      break;
  }
  // Control bytes without a case of their own end here, so a Tab (0x09) gives the unknown key and
  // no text.
  if (byte < 0x20) {
    return {EditingKey::unknown, {}};
  }
  return {EditingKey::character, std::string(1, static_cast<char>(byte))};
}

}  // namespace

// Built at the first call and kept until the process ends, so the reference stays valid for
// callers.
const std::map<std::string, EditingKey>& TerminalKeyDecoder::terminfoNames() {
  static const std::map<std::string, EditingKey> names{
      {"kf1", EditingKey::copyOne},     {"kf2", EditingKey::copyUpTo},
      {"kf3", EditingKey::copyRest},    {"kf4", EditingKey::skipUpTo},
      {"kf5", EditingKey::newTemplate}, {"kf6", EditingKey::endOfFile},
      {"kcub1", EditingKey::left},      {"kcuf1", EditingKey::right},
      {"kcuu1", EditingKey::up},        {"kcud1", EditingKey::down},
      {"khome", EditingKey::home},      {"kend", EditingKey::end},
      {"kich1", EditingKey::insert},    {"kdch1", EditingKey::del},
      {"kbs", EditingKey::backspace},   {"kLFT5", EditingKey::wordLeft},
      {"kRIT5", EditingKey::wordRight},
  };
  return names;
}

TerminalKeyDecoder::TerminalKeyDecoder(const std::map<std::string, std::string>& terminfoKeys) {
  for (const auto& [name, sequence] : terminfoKeys) {
    const auto known = terminfoNames().find(name);
    // A single byte keeps its own meaning: kbs may be ^H or DEL, both Backspace already.
    if (known != terminfoNames().end() && sequence.size() > 1) {
      // emplace() leaves an existing entry alone: when two names share a sequence, the one that
      // sorts first in terminfoKeys wins.
      sequences_.emplace(sequence, known->second);
    }
  }
  for (const auto& [sequence, key] : kCommonSequences) {
    // If the entry gives khome as ESC [ 4 ~, that sequence stays home, although the list has it as
    // end. Overwriting here, or running this loop first, would lose that.
    sequences_.emplace(std::string(sequence), key);  // the entry's own meaning comes first
  }
}

KeyPress TerminalKeyDecoder::decode(std::string_view bytes) const {
  if (bytes.empty()) {
    return {EditingKey::unknown, {}};
  }
  // Must come before the lookup: a lone ESC is the Escape key, not an unmatched sequence.
  if (bytes.size() == 1) {
    return singleByte(static_cast<unsigned char>(bytes.front()));
  }
  if (bytes.front() != kEscape) {
    return {EditingKey::character, std::string(bytes)};  // one UTF-8 character
  }
  const auto found = sequences_.find(std::string(bytes));
  // Only an exact match of all the bytes counts, so ESC followed by x is unknown and no x is
  // typed.
  if (found == sequences_.end()) {
    return {EditingKey::unknown, {}};
  }
  return {found->second, {}};
}

}  // namespace host
