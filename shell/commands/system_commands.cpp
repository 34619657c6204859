/*
 * Prints help, the version or a cleared screen through the session's io(); the help list is built
 * from the command table, so an entry added there appears without a change here.
 */
#include "shell/commands/system_commands.h"

#include <cstdio>

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/commands/command_table.h"
#include "shell/messages.h"

namespace shell {

void helpCommand(Session& session, std::string_view arguments) {
  ShellIo& io = session.io();
  const std::string_view topic = takeWord(arguments);
  if (!topic.empty()) {
    const Command* command = findCommand(host::dos_names::toUpper(topic));
    if (command == nullptr) {
      io.writeLine(message::noHelp);
      return;
    }
    showHelp(*command, io);
    return;
  }
  io.writeLine("For more on a command, type HELP and its name, or the name and /?.");
  for (const Command& command : commandTable()) {
    std::string line(command.name);
    // Pads to ten columns so the summaries line up; a longer name would be cut to ten letters.
    line.resize(10, ' ');
    line += command.summary;
    io.writeLine(line);
  }
}

void versionCommand(Session& session, std::string_view /*arguments*/) {
  const host::DosVersion version = session.dos.version();
  char text[40];
  // The minor number takes at least two digits: 6 and 2 print as "6.02".
  std::snprintf(text, sizeof text, "Brixsel DOS Version %d.%02d", version.major, version.minor);
  session.io().writeLine("");
  session.io().writeLine(text);
}

void clearScreenCommand(Session& session, std::string_view /*arguments*/) {
  session.io().clearScreen();
}

}  // namespace shell
