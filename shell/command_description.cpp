#include "shell/command_description.h"

#include "shell/command_line.h"
#include "shell/lent_terminal.h"
#include "shell/redirection.h"

namespace shell {
namespace {

std::string_view withoutEchoMarks(std::string_view line) {
  line = trimLeft(line);
  while (!line.empty() && line.front() == '@') {
    line.remove_prefix(1);
  }
  return line;
}

// Everything about a command that its text alone says.
CommandDescription describe(std::string text) {
  CommandDescription command;
  command.text = std::move(text);
  const std::string_view line = withoutEchoMarks(command.text);
  command.blank = trim(line).empty();
  if (command.blank) {
    return command;
  }
  command.drive = driveDesignator(line);
  const CommandWord word = splitCommandWord(line);
  command.keyword = word.keyword;
  command.arguments = word.rest;
  command.words = words(word.rest);
  command.firstWord = word.firstWord;
  command.tail = word.afterFirstWord;
  return command;
}

}  // namespace

std::optional<std::vector<CommandDescription>> parseUserLine(std::string_view line) {
  auto stages = parsePipeline(line);
  if (!stages) {
    return std::nullopt;
  }
  std::vector<CommandDescription> commands;
  commands.reserve(stages->size());
  for (PipelineStage& stage : *stages) {
    CommandDescription command = describe(std::move(stage.command));
    command.input = std::move(stage.input);
    command.output = std::move(stage.output);
    command.append = stage.append;
    command.readsConsole = namesTheConsole(command.text, command.input);
    commands.push_back(std::move(command));
  }
  return commands;
}

CommandDescription parseLiteralLine(std::string_view line) { return describe(std::string(line)); }

}  // namespace shell
