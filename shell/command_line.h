#pragma once
// Reading a command line the way the interpreter does: blanks separate words, and nothing
// else is special (no pipes, redirection or command separators).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

bool isBlank(char c);
std::string_view trimLeft(std::string_view text);
std::string_view trimRight(std::string_view text);
std::string_view trim(std::string_view text);

// Takes the next blank-separated word off the front of `text`; empty when there is none.
std::string_view takeWord(std::string_view& text);
std::vector<std::string> words(std::string_view text);
// A batch file's parameters (%1 to %9) as DOS splits them: at blanks, tabs, ",", ";" and "=".
std::vector<std::string> batchParameters(std::string_view text);

// The command word of a line: the letters it starts with, upper case, when a blank, the end,
// or a character that may follow a command name directly ("cd\", "cd..", "echo.") ends them;
// `rest` is everything after them. `firstWord` is the whole first word, the name of a batch
// file when `keyword` names no command of the interpreter.
struct CommandWord {
  std::string keyword;
  std::string_view rest;
  std::string_view firstWord;
  std::string_view afterFirstWord;  // the parameters of a batch file named by `firstWord`
};
CommandWord splitCommandWord(std::string_view line);

// "C:" alone, blanks around it allowed: the drive number (0 = A:).
std::optional<std::uint8_t> driveDesignator(std::string_view line);

}  // namespace shell
