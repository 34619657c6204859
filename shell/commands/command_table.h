#pragma once
// The table of the interpreter's internal commands, and finding one by its name.
#include <span>
#include <string_view>

#include "shell/commands/command.h"

namespace shell {

// Every internal command, in alphabetical order.
std::span<const Command> commandTable();

// The command a command word names (upper case), by its name or its alias; null for none.
const Command* findCommand(std::string_view keyword);

// Whether `arguments` ask `command` for its help ("/?").
bool asksForHelp(const Command& command, std::string_view arguments);
// Prints the command's help, line by line.
void showHelp(const Command& command, ShellIo& io);

}  // namespace shell
