/*
 * Asks through the session's io(): ask() repeats until a line gives an accepted letter,
 * waitForKey() takes one key.
 */
#include "shell/commands/questions.h"

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/messages.h"

namespace shell {

char ask(Session& session, std::string_view question, std::string_view choices) {
  ShellIo& io = session.io();
  for (;;) {
    // Tested before every repeat, so a break also ends a run of unusable answers.
    if (session.console().breakPending()) {
      return 0;
    }
    io.write(question);
    const InputLine line = io.readLine();
    if (line.kind != InputLine::Kind::line) {
      return 0;
    }
    const std::string_view given = trim(line.text);
    if (given.empty()) {
      continue;
    }
    // The blank check above guarantees a first letter; "yes" gives 'Y'.
    const char letter = host::dos_names::toUpper(given.substr(0, 1)).front();
    if (choices.find(letter) != std::string_view::npos) {
      return letter;
    }
  }
}

void waitForKey(Session& session) {
  ShellIo& io = session.io();
  io.write(message::pressAnyKey);
  io.readKey();
  io.write(lineEnd);
}

}  // namespace shell
