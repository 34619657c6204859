#include "shell/commands/command_table.h"

#include <array>

#include "shell/command_line.h"
#include "shell/commands/batch_commands.h"
#include "shell/commands/drive_commands.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/system_commands.h"

namespace shell {
namespace {

// The file commands keep their own narrow signature: they need the DOS and the output only.
template <void (*command)(host::Dos&, ShellIo&, std::string_view)>
void onFiles(Session& session, std::string_view arguments) {
  command(session.dos, session.io(), arguments);
}

constexpr std::array table{
    Command{"CALL", "", "Runs a batch file and comes back to the one that called it.",
            "Runs a batch file from another one, and goes on with the caller when it ends.\n"
            "\n"
            "CALL [drive:][path]name [parameters]\n"
            "\n"
            "  parameters  what the called batch file finds in %1 to %9.\n"
            "Calls nest up to 64 deep.\n",
            callCommand},
    Command{"CD", "CHDIR", "Shows or changes the current directory.",
            "Shows the current directory of a drive, or changes it.\n"
            "\n"
            "CD [drive:][path]\n"
            "CD ..\n"
            "CHDIR [drive:][path]\n"
            "\n"
            "  ..      the parent directory.\n"
            "Without a path, CD shows the drive's current directory.\n",
            onFiles<changeDirectory>},
    Command{"COPY", "", "Copies files.",
            "Copies a file to another file or into a directory.\n"
            "\n"
            "COPY source [destination] [/A | /B] [/V] [/Y | /-Y]\n"
            "\n"
            "  source       the file to copy.\n"
            "  destination  a file name, or a directory to copy into (the current one\n"
            "               when left out).\n",
            onFiles<copyFile>},
    Command{"DEL", "ERASE", "Deletes files.",
            "Deletes one or more files.\n"
            "\n"
            "DEL [drive:][path]name\n"
            "ERASE [drive:][path]name\n"
            "\n"
            "  name  the file or files; * and ? match several.\n",
            onFiles<deleteFiles>},
    Command{"ECHO", "", "Shows a message, or switches the echo of commands on or off.",
            "Shows a message, or switches the showing of batch file commands on or off.\n"
            "\n"
            "ECHO [ON | OFF]\n"
            "ECHO [message]\n"
            "ECHO.\n"
            "\n"
            "Without a parameter, ECHO tells whether the echo is on. ECHO. shows an empty\n"
            "line.\n",
            echoCommand, true},
    Command{"EXIT", "", "Leaves the interpreter.",
            "Leaves the command interpreter, or ends a batch file started by brixcmd /C.\n"
            "\n"
            "EXIT\n",
            exitCommand},
    Command{"HELP", "", "Lists the commands, or shows the help of one.",
            "Lists the internal commands, or shows the help of one of them.\n"
            "\n"
            "HELP [command]\n"
            "\n"
            "The help of a command is also shown by the command followed by /?.\n",
            helpCommand},
    Command{"IF", "", "Runs a command when a condition holds.",
            "Runs a command only when a condition holds.\n"
            "\n"
            "IF [NOT] EXIST name command\n"
            "\n"
            "  NOT          runs the command when the condition does not hold.\n"
            "  EXIST name   holds when a file of that name exists (* and ? allowed).\n",
            ifCommand, true},
    Command{"REM", "", "Marks a remark in a batch file.",
            "Marks a remark (a comment) in a batch file: the line does nothing.\n"
            "\n"
            "REM [comment]\n",
            remarkCommand, true},
    Command{"REN", "RENAME", "Renames a file.",
            "Renames a file; the new name stays in the file's directory.\n"
            "\n"
            "REN [drive:][path]name newname\n"
            "RENAME [drive:][path]name newname\n",
            onFiles<renameFile>},
    Command{"TYPE", "", "Shows the contents of a text file.",
            "Shows the contents of a text file, up to its end-of-file mark (Ctrl+Z).\n"
            "\n"
            "TYPE [drive:][path]name\n",
            onFiles<typeFile>},
};

}  // namespace

std::span<const Command> commandTable() { return table; }

const Command* findCommand(std::string_view keyword) {
  for (const Command& command : table) {
    if (command.name == keyword || (!command.alias.empty() && command.alias == keyword)) {
      return &command;
    }
  }
  return nullptr;
}

bool asksForHelp(const Command& command, std::string_view arguments) {
  if (command.takesText) {
    return takeWord(arguments) == "/?";
  }
  for (std::string_view word = takeWord(arguments); !word.empty(); word = takeWord(arguments)) {
    if (word == "/?") {
      return true;
    }
  }
  return false;
}

void showHelp(const Command& command, ShellIo& io) {
  std::string_view text = command.help;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    io.writeLine(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

}  // namespace shell
