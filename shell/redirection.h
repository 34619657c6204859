#pragma once
// A command line as users and batch files write it: commands joined by "|", each with "<",
// ">" or ">>" and a file name. The program's own lines are never read this way: for it
// every character is literal.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct PipelineStage {
  std::string command;  // the text without its redirections, blanks kept ("echo hi " > f)
  std::string input;    // "<" name, or empty
  std::string output;   // ">" or ">>" name, or empty
  bool append = false;  // ">>"
};

// Nothing when the line is malformed: a redirection without a name, or an empty command
// beside a "|".
std::optional<std::vector<PipelineStage>> parsePipeline(std::string_view line);

}  // namespace shell
