#pragma once
// The table of the interpreter's internal commands, and finding one by its name.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/commands/command.h"

namespace shell {

// Every internal command, in alphabetical order.
std::span<const Command> commandTable();

// The command a command word names (upper case), by its name or its alias; null for none.
const Command* findCommand(std::string_view keyword);

// Whether a command's words (its arguments split at blanks) ask it for its help ("/?").
bool asksForHelp(const Command& command, const std::vector<std::string>& words);
// Prints the command's help, line by line.
void showHelp(const Command& command, ShellIo& io);

}  // namespace shell
