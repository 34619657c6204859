/*
 * Shows and changes the session's environment for SET, PATH and PROMPT. They differ in how much of
 * the argument they trim.
 */
#include "shell/commands/environment_commands.h"

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/messages.h"

namespace shell {

void setCommand(Session& session, std::string_view arguments) {
  ShellIo& io = session.io();
  // Only the left side is trimmed, so blanks that end the value survive.
  const std::string_view assignment = trimLeft(arguments);
  if (trim(assignment).empty()) {
    for (const std::string& entry : session.environment.entries()) {
      io.writeLine(entry);
    }
    return;
  }
  // The first equals sign divides, so "X=A=B" sets X to "A=B". A name without a sign, or a sign
  // without a name, is a syntax error.
  const std::size_t equals = assignment.find('=');
  const std::string_view name = trim(assignment.substr(0, equals));
  if (equals == std::string_view::npos || name.empty()) {
    io.writeLine(message::syntaxError);
    return;
  }
  // The value as written, blanks at its end included: DOS keeps them.
  session.environment.set(name, assignment.substr(equals + 1));
}

void pathCommand(Session& session, std::string_view arguments) {
  std::string_view value = trim(arguments);
  // Accepts "PATH=C:\DOS" like "PATH C:\DOS". "PATH=" alone leaves an empty value and shows the
  // path.
  if (value.starts_with('=')) {
    value = trim(value.substr(1));
  }
  if (value.empty()) {
    const auto path = session.environment.get("PATH");
    session.io().writeLine(path ? "PATH=" + *path : std::string(message::noPath));
    return;
  }
  if (value == ";") {
    session.environment.set("PATH", "");
    return;
  }
  session.environment.set("PATH", host::dos_names::toUpper(value));
}

void promptCommand(Session& session, std::string_view arguments) {
  std::string_view text = trimLeft(arguments);
  // Removes one equals sign; blanks after it and at the end stay part of the prompt.
  if (text.starts_with('=')) {
    text.remove_prefix(1);
  }
  session.environment.set("PROMPT", text);
}

}  // namespace shell
