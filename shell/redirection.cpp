/*
 * Splits a command line into pipeline stages by consuming it from the front, one character or one
 * redirection at a time. Characters that are not part of a redirection or a "|" go to the last
 * stage, so "dir >out" gives the command "dir " and the output "out".
 */
#include "shell/redirection.h"

#include "shell/command_line.h"

namespace shell {
namespace {

constexpr std::string_view specials = "<>|";

// A sign ends a name as a blank does, so ">a<b" holds two redirections.
bool endsName(char c) { return isBlank(c) || specials.find(c) != std::string_view::npos; }

// The file name after a redirection sign, taken off the front of `text`.
std::string takeTarget(std::string_view& text) {
  text = trimLeft(text);
  std::size_t length = 0;
  while (length < text.size() && !endsName(text[length])) {
    ++length;
  }
  std::string name(text.substr(0, length));
  text.remove_prefix(length);
  return name;
}

}  // namespace

std::optional<std::vector<PipelineStage>> parsePipeline(std::string_view line) {
  std::vector<PipelineStage> stages(1);
  while (!line.empty()) {
    const char c = line.front();
    // Fetched anew on each pass, because emplace_back may move the stages.
    PipelineStage& stage = stages.back();
    if (c == '|') {
      line.remove_prefix(1);
      stages.emplace_back();
      continue;
    }
    if (c != '<' && c != '>') {
      stage.command += c;
      line.remove_prefix(1);
      continue;
    }
    line.remove_prefix(1);
    const bool append = c == '>' && line.starts_with('>');
    if (append) {
      line.remove_prefix(1);
    }
    std::string name = takeTarget(line);
    if (name.empty()) {
      return std::nullopt;
    }
    if (c == '<') {
      stage.input = std::move(name);
    } else {
      // A later redirection replaces an earlier one together with its mode: ">a >>b" appends to b.
      stage.output = std::move(name);
      stage.append = append;
    }
  }
  if (stages.size() > 1) {
    for (const PipelineStage& stage : stages) {
      if (trim(stage.command).empty()) {
        return std::nullopt;
      }
    }
  }
  return stages;
}

}  // namespace shell
