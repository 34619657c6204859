#include "shell/command_line.h"

#include <algorithm>

#include "host/dos/dos_names.h"

namespace shell {
namespace {

constexpr std::string_view mayFollowCommandName = ".\\/,;=+:[]\"";

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimLeft(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  return text;
}

std::string_view trimRight(std::string_view text) {
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view trim(std::string_view text) { return trimRight(trimLeft(text)); }

std::string_view takeWord(std::string_view& text) {
  text = trimLeft(text);
  std::size_t length = 0;
  while (length < text.size() && !isBlank(text[length])) {
    ++length;
  }
  const std::string_view word = text.substr(0, length);
  text.remove_prefix(length);
  return word;
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> result;
  // An empty word means that only blanks, or nothing, were left.
  for (std::string_view word = takeWord(text); !word.empty(); word = takeWord(text)) {
    result.emplace_back(word);
  }
  return result;
}

std::vector<std::string> batchParameters(std::string_view text) {
  constexpr std::string_view separators = " \t,;=";
  std::vector<std::string> result;
  for (;;) {
    const std::size_t start = text.find_first_not_of(separators);
    if (start == std::string_view::npos) {
      return result;
    }
    text.remove_prefix(start);
    const std::size_t length = std::min(text.find_first_of(separators), text.size());
    result.emplace_back(text.substr(0, length));
    text.remove_prefix(length);
  }
}

CommandWord splitCommandWord(std::string_view line) {
  line = trimLeft(line);
  std::string_view rest = line;
  CommandWord word;
  word.firstWord = takeWord(rest);
  word.afterFirstWord = rest;
  std::size_t letters = 0;
  while (letters < line.size() && isLetter(line[letters])) {
    ++letters;
  }
  const bool ended = letters == line.size() || isBlank(line[letters]) ||
                     mayFollowCommandName.find(line[letters]) != std::string_view::npos;
  // "cd\pkt" gives CD and "\pkt"; in "copy2 a" a digit follows the letters, so keyword stays empty
  // and rest is " a".
  if (letters > 0 && ended) {
    word.keyword = host::dos_names::toUpper(line.substr(0, letters));
    word.rest = line.substr(letters);
  } else {
    word.rest = rest;
  }
  return word;
}

std::optional<std::uint8_t> driveDesignator(std::string_view line) {
  line = trim(line);
  if (line.size() != 2 || line[1] != ':' || !isLetter(line[0])) {
    return std::nullopt;
  }
  const char upper = host::dos_names::toUpper(line.substr(0, 1)).front();
  // "c:" gives 'C' - 'A' = 2.
  return static_cast<std::uint8_t>(upper - 'A');
}

}  // namespace shell
