#include "shell/commands/command_table.h"

#include <algorithm>
#include <array>

#include "shell/commands/batch_commands.h"
#include "shell/commands/choice_command.h"
#include "shell/commands/directory_listing.h"
#include "shell/commands/drive_commands.h"
#include "shell/commands/environment_commands.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/system_commands.h"

namespace shell {
namespace {

// The file commands keep their own narrow signature: they need the DOS and the output only.
template <void (*command)(host::Dos&, ShellIo&, std::string_view)>
void onFiles(Session& session, std::string_view arguments) {
  // Each command given as the template argument makes a separate function with the signature of
  // CommandHandler, so its plain address fits the run field and needs no captured state. The
  // session is taken apart here, which keeps those file commands from depending on it.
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
    Command{"CHOICE", "", "Waits for one of a set of keys, for a menu.",
            "Shows a prompt and waits for one of the keys it allows; ERRORLEVEL is then the\n"
            "place of the key taken in the list (1 for the first).\n"
            "\n"
            "CHOICE [/C[:]keys] [/N] [/S] [/T[:]c,nn] [text]\n"
            "\n"
            "  /C[:]keys  the keys allowed (YN when left out).\n"
            "  /N         the keys are not shown after the text.\n"
            "  /S         upper and lower case are different keys.\n"
            "  /T[:]c,nn  takes the key c after nn seconds (0 to 99) without a key.\n"
            "  text       the prompt before the keys.\n"
            "\n"
            "Another key gets a beep. ERRORLEVEL is 0 after Ctrl+C, and 255 when the command\n"
            "line is wrong or the input ends without an answer.\n",
            choiceCommand},
    Command{"CLS", "", "Clears the screen.",
            "Clears the screen and puts the cursor at its top left corner.\n"
            "\n"
            "CLS\n",
            clearScreenCommand},
    Command{"COPY", "", "Copies files.",
            "Copies one or more files to another place, or joins files into one.\n"
            "\n"
            "COPY [/A | /B] source [/A | /B] [+ source [/A | /B] [+ ...]]\n"
            "     [destination [/A | /B]] [/V] [/Y | /-Y]\n"
            "\n"
            "  source       the file or files to copy (* and ? match several; a directory\n"
            "               stands for the files in it).\n"
            "  /A           a text file: read up to its Ctrl+Z; after the destination, one\n"
            "               Ctrl+Z is written at its end.\n"
            "  /B           a binary file: copied whole.\n"
            "  destination  a file name, a pattern (*.bak), or a directory to copy into (the\n"
            "               current one when left out).\n"
            "  /V           accepted; copies are always checked by the host.\n"
            "  /Y           replaces existing files without asking.\n"
            "  /-Y          asks before replacing an existing file.\n"
            "\n"
            "Files joined with + (or many files copied onto one name) are joined into one,\n"
            "as text unless /B is given; without a destination they are appended to the\n"
            "first. COPY asks before replacing a file only at the prompt, unless /Y, /-Y or\n"
            "the COPYCMD variable say otherwise.\n",
            copyFile},
    Command{"DEL", "ERASE", "Deletes files.",
            "Deletes one or more files.\n"
            "\n"
            "DEL [drive:][path]name [/P]\n"
            "ERASE [drive:][path]name [/P]\n"
            "\n"
            "  name  the file or files; * and ? match several, and a directory stands for\n"
            "        every file in it.\n"
            "  /P    asks before deleting each file.\n"
            "\n"
            "Deleting every file of a directory (*.*) asks for a confirmation first.\n",
            deleteFiles},
    Command{"DIR", "", "Lists the files and directories in a directory.",
            "Lists the files and subdirectories of a directory.\n"
            "\n"
            "DIR [drive:][path][name] [/P] [/W] [/A[[:]attributes]] [/O[[:]order]] [/S] [/B] [/L]\n"
            "\n"
            "  /P  waits after each screenful.\n"
            "  /W  wide: names only, five to a line.\n"
            "  /A  the entries with these attributes (all when none are given):\n"
            "      D directories, R read-only, H hidden, S system, A archive; - means not.\n"
            "  /O  in this order (directories first, then by name, when none is given):\n"
            "      N name, E extension, S size, D date and time, G directories first;\n"
            "      - reverses.\n"
            "  /S  the subdirectories too.\n"
            "  /B  bare: the names alone.\n"
            "  /L  in lower case.\n",
            directoryCommand},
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
    Command{"FOR", "", "Runs a command for each of a set of items or files.",
            "Runs a command once for each item of a set; an item with wildcards stands for\n"
            "the files it matches.\n"
            "\n"
            "FOR %variable IN (set) DO command\n"
            "\n"
            "  %variable  one letter; written %%variable in a batch file.\n"
            "  set        items or file names, * and ? allowed, separated by blanks.\n"
            "  command    the command, where %variable stands for the item.\n",
            forCommand, true},
    Command{"GOTO", "", "Goes on at a label of the batch file.",
            "Goes on in a batch file at the line after a label.\n"
            "\n"
            "GOTO label\n"
            "\n"
            "  label  a line of the batch file that starts with a colon, as :label.\n"
            "A label that the batch file does not hold ends the batch file.\n",
            gotoCommand},
    Command{"IF", "", "Runs a command when a condition holds.",
            "Runs a command only when a condition holds.\n"
            "\n"
            "IF [NOT] ERRORLEVEL number command\n"
            "IF [NOT] string1==string2 command\n"
            "IF [NOT] EXIST name command\n"
            "\n"
            "  NOT                runs the command when the condition does not hold.\n"
            "  ERRORLEVEL number  holds when the last program ended with that code or a\n"
            "                     higher one.\n"
            "  string1==string2   holds when the two texts are the same, case counting.\n"
            "  EXIST name         holds when a file of that name exists (* and ? allowed);\n"
            "                     dir\\NUL exists when the directory dir does.\n",
            ifCommand, true},
    Command{"MD", "MKDIR", "Makes a directory.",
            "Makes a directory.\n"
            "\n"
            "MD [drive:]path\n"
            "MKDIR [drive:]path\n",
            onFiles<makeDirectory>},
    Command{"RD", "RMDIR", "Removes an empty directory.",
            "Removes a directory, which must be empty and not the current one.\n"
            "\n"
            "RD [drive:]path\n"
            "RMDIR [drive:]path\n",
            onFiles<removeDirectory>},
    Command{"PROMPT", "", "Sets the prompt.",
            "Sets the prompt of the interpreter.\n"
            "\n"
            "PROMPT [text]\n"
            "\n"
            "  text  shown as written, except for these codes:\n"
            "        $P drive and directory   $N drive        $G >   $L <   $B |\n"
            "        $Q =   $$ $   $T time   $D date   $V version\n"
            "        $_ line end   $E escape   $H backspace\n"
            "PROMPT alone puts back the usual prompt, $P$G.\n",
            promptCommand, true},
    Command{"REM", "", "Marks a remark in a batch file.",
            "Marks a remark (a comment) in a batch file: the line does nothing.\n"
            "\n"
            "REM [comment]\n",
            remarkCommand, true},
    Command{"PATH", "", "Shows or sets where programs are looked for.",
            "Shows or sets the directories where programs and batch files are looked for\n"
            "after the current directory.\n"
            "\n"
            "PATH [drive:]path[;[drive:]path...]\n"
            "PATH ;\n"
            "\n"
            "PATH ; clears the search path; PATH alone shows it.\n",
            pathCommand},
    Command{"PAUSE", "", "Waits for a key.",
            "Waits until a key is pressed, after showing \"Press any key to continue . . .\".\n"
            "\n"
            "PAUSE\n",
            pauseCommand},
    Command{"REN", "RENAME", "Renames a file or files.",
            "Renames a file, or every file that matches a pattern; the new name stays in the\n"
            "file's directory.\n"
            "\n"
            "REN [drive:][path]name newname\n"
            "RENAME [drive:][path]name newname\n"
            "\n"
            "With * and ? (REN *.TXT *.BAK), each matching file gets the new name made of its\n"
            "own: ? keeps the letter in that place, * the rest of the name or extension.\n",
            onFiles<renameFile>},
    Command{"SET", "", "Shows, sets or removes environment variables.",
            "Shows, sets or removes environment variables.\n"
            "\n"
            "SET [variable=[value]]\n"
            "\n"
            "  variable  its name, made upper case; blanks before = are part of it.\n"
            "  value     its text; left out, the variable is removed.\n"
            "SET alone lists the environment. A batch file reads a variable as %variable%.\n"
            "The environment holds 32 KiB (4 KiB more than the host's when that is larger);\n"
            "a variable that does not fit gets \"Out of environment space\".\n",
            setCommand, true},
    Command{"SHIFT", "", "Moves the batch file's parameters down by one.",
            "Moves the parameters of a batch file down by one: %1 becomes %0, %2 becomes %1,\n"
            "and so on, so that more than nine can be used.\n"
            "\n"
            "SHIFT\n",
            shiftCommand},
    Command{"TYPE", "", "Shows the contents of a text file.",
            "Shows the contents of a text file, up to its end-of-file mark (Ctrl+Z).\n"
            "\n"
            "TYPE [drive:][path]name\n",
            onFiles<typeFile>},
    Command{"VER", "", "Shows the DOS version.",
            "Shows the version of DOS that the drives offer.\n"
            "\n"
            "VER\n",
            versionCommand},
    Command{"VOL", "", "Shows a drive's volume label.",
            "Shows the volume label of a drive; these drives have none.\n"
            "\n"
            "VOL [drive:]\n",
            onFiles<showVolume>},
};

}  // namespace

// The span refers to the table itself and copies nothing. Its entries come in the order written
// above, each command once, with its second name in the alias field and not as an entry of its
// own.
std::span<const Command> commandTable() { return table; }

// Looks through the table from the front and returns the first entry whose name or alias equals
// the keyword, so a name used twice would hide the later entry. The comparison is exact: "ERASE"
// finds the entry of DEL, while "erase" finds nothing. With so few entries a plain search is
// enough.
const Command* findCommand(std::string_view keyword) {
  for (const Command& command : table) {
    // The test for an empty alias matters because a keyword can be empty: a line such as "copy2 a"
    // has none. Without the test, that empty keyword would equal the empty alias of CALL, the
    // first entry, and the line would be taken for a CALL instead of the name of a batch file.
    if (command.name == keyword || (!command.alias.empty() && command.alias == keyword)) {
      // The loop variable is a reference to the entry in the table, so its address outlives this
      // call; the address of a copy would not.
      return &command;
    }
  }
  // Null means that the keyword is no internal command. The caller must test for it before using
  // the result, and can still try the line's first word as the name of a program.
  return nullptr;
}

bool asksForHelp(const Command& command, const std::vector<std::string>& words) {
  if (command.takesText) {
    return !words.empty() && words.front() == "/?";
  }
  return std::find(words.begin(), words.end(), "/?") != words.end();
}

// Prints the help text line by line, since writeLine() is given one line at a time, without its
// line end.
void showHelp(const Command& command, ShellIo& io) {
  // A second view of the same text: shortening it below moves only this view and leaves the
  // table's entry as it is.
  std::string_view text = command.help;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // When no "\n" is left, end is npos and substr() takes all that remains, so a last line
    // without a line end is still shown. Two "\n" in a row give an empty piece, and so an empty
    // line.
    io.writeLine(text.substr(0, end));
    // The "\n" is dropped along with its line: for "VER\n" end is 3, four characters go and the
    // loop ends. The npos case needs its own branch because npos + 1 wraps round to 0, which would
    // remove nothing and print the same line for ever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

}  // namespace shell
