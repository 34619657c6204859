#include "shell/commands/batch_commands.h"

#include <optional>

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/commands/file_commands.h"
#include "shell/messages.h"

namespace shell {
namespace {

// The command an IF line runs, or nothing when the condition is false or malformed.
std::optional<std::string_view> conditionalCommand(Session& session, std::string_view rest) {
  std::string_view word = takeWord(rest);
  const bool negated = host::dos_names::toUpper(word) == "NOT";
  if (negated) {
    word = takeWord(rest);
  }
  const std::string_view name = host::dos_names::toUpper(word) == "EXIST" ? takeWord(rest) : "";
  const std::string_view command = trimLeft(rest);
  if (name.empty() || command.empty()) {
    session.io().writeLine(message::syntaxError);
    return std::nullopt;
  }
  if (fileExists(session.dos, name) == negated) {
    return std::nullopt;
  }
  return command;
}

}  // namespace

void echoCommand(Session& session, std::string_view rest) {
  ShellIo& io = session.io();
  // "ECHO." and its kin print what follows the mark, even if that is blank or "ON".
  if (!rest.empty() && !isBlank(rest.front())) {
    io.writeLine(rest.substr(1));
    return;
  }
  const std::string setting = host::dos_names::toUpper(trim(rest));
  if (setting.empty()) {
    io.writeLine(session.echoOn ? message::echoIsOn : message::echoIsOff);
    return;
  }
  if (setting == "ON" || setting == "OFF") {
    session.echoOn = setting == "ON";
    return;
  }
  io.writeLine(rest.substr(1));
}

void remarkCommand(Session& /*session*/, std::string_view /*arguments*/) {}

void callCommand(Session& session, std::string_view rest) {
  const std::string_view name = takeWord(rest);
  if (name.empty()) {
    return;
  }
  if (!session.startBatch(name, rest, false)) {
    session.io().writeLine(message::badCommand);
  }
}

void exitCommand(Session& session, std::string_view /*arguments*/) {
  session.exitRequested = true;
  session.stopBatches();
}

void ifCommand(Session& session, std::string_view arguments) {
  if (const auto command = conditionalCommand(session, arguments)) {
    session.runCommand(*command);
  }
}

}  // namespace shell
