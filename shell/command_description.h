#pragma once
// One command as the interpreter reads it. A line is parsed once, into the commands of its
// pipeline, and everything the interpreter does after that works on these descriptions: the
// drive it selects, the internal command it looks up, the program it starts, the files its
// input and output are redirected to.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct CommandDescription {
  // The command as written, blanks kept, its redirections taken out ("echo hi " of
  // "echo hi > f").
  std::string text;
  bool blank = true;                  // nothing to do: only blanks and echo marks ("@")
  std::optional<std::uint8_t> drive;  // "C:" alone: the drive to select (0 = A:)
  // The internal command word, upper case ("CD" of "cd\pkt"); empty when the line starts
  // with none.
  std::string keyword;
  std::string arguments;           // everything after the command word, as written ("\pkt")
  std::vector<std::string> words;  // `arguments` split at blanks
  std::string firstWord;           // the whole first word: a program's or batch file's name
  std::string tail;                // what follows `firstWord`: the program's parameters
  std::string input;               // "<" name, or empty
  std::string output;              // ">" or ">>" name, or empty
  bool append = false;             // ">>"
  // It names the console device CON among its words or as its input ("copy con x"): the
  // terminal is lent to it, for the terminal's own line input and echo.
  bool readsConsole = false;
};

// A line as users and batch files write it: commands joined by "|", each with "<", ">" or
// ">>" and a file name. Nothing when the line is malformed: a redirection without a name, or
// an empty command beside a "|".
std::optional<std::vector<CommandDescription>> parseUserLine(std::string_view line);

// One of the program's own lines, or the command IF and FOR carry out: every character is
// part of the one command it holds (its redirections, if any, were taken by the line it came
// from).
CommandDescription parseLiteralLine(std::string_view line);

}  // namespace shell
