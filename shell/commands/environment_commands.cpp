#include "shell/commands/environment_commands.h"

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/messages.h"

namespace shell {
namespace {

// DOS refuses a variable it has no room for and goes on with the next line.
void setVariable(Session& session, std::string_view name, std::string_view value) {
  try {
    session.environment.set(name, value);
  } catch (const OutOfEnvironmentSpace&) {
    session.io().writeLine(message::outOfEnvironmentSpace);
  }
}

}  // namespace

void setCommand(Session& session, std::string_view arguments) {
  ShellIo& io = session.io();
  const std::string_view assignment = trimLeft(arguments);
  if (trim(assignment).empty()) {
    for (const std::string& entry : session.environment.entries()) {
      io.writeLine(entry);
    }
    return;
  }
  const std::size_t equals = assignment.find('=');
  // Blanks before "=" belong to the name, as in DOS: "set a = b" sets "A ".
  const std::string_view name = assignment.substr(0, equals);
  if (equals == std::string_view::npos || trim(name).empty()) {
    io.writeLine(message::syntaxError);
    return;
  }
  // The value as written, blanks at its end included: DOS keeps them.
  setVariable(session, name, assignment.substr(equals + 1));
}

void pathCommand(Session& session, std::string_view arguments) {
  std::string_view value = trim(arguments);
  if (value.starts_with('=')) {
    value = trim(value.substr(1));
  }
  if (value.empty()) {
    const auto path = session.environment.get("PATH");
    session.io().writeLine(path ? "PATH=" + *path : std::string(message::noPath));
    return;
  }
  if (value == ";") {
    setVariable(session, "PATH", "");
    return;
  }
  setVariable(session, "PATH", host::dos_names::toUpper(value));
}

void promptCommand(Session& session, std::string_view arguments) {
  std::string_view text = trimLeft(arguments);
  if (text.starts_with('=')) {
    text.remove_prefix(1);
  }
  setVariable(session, "PROMPT", text);
}

}  // namespace shell
