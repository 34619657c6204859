#include "shell/commands/copy_request.h"

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/messages.h"

namespace shell {
namespace {

// Words, "+" and switches, as COPY reads them: "a+b", "a + b" and "a.txt/b" all split.
std::vector<std::string> copyTokens(std::string_view arguments) {
  std::vector<std::string> tokens;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) {
      tokens.push_back(std::move(current));
      current.clear();
    }
  };
  for (const char c : arguments) {
    if (isBlank(c)) {
      flush();
    } else if (c == '+') {
      flush();
      tokens.emplace_back("+");
    } else if (c == '/') {
      flush();
      current += c;
    } else {
      current += c;
    }
  }
  flush();
  return tokens;
}

// A switch of COPY's; false, after the complaint, for one COPY does not know.
bool takeSwitch(const std::string& token, std::vector<CopyFile>& files, Mode& mode,
                CopyRequest& request, ShellIo& io) {
  const std::string upper = host::dos_names::toUpper(token);
  if (upper == "/A" || upper == "/B") {
    // A mode holds for the file before it and the files after it.
    mode = upper == "/A" ? Mode::ascii : Mode::binary;
    if (!files.empty()) {
      files.back().mode = mode;
    }
  } else if (upper == "/Y" || upper == "/-Y") {
    request.confirm = upper == "/-Y";
  } else if (upper != "/V") {
    io.writeLine(message::invalidSwitch);
    return false;
  }
  return true;
}

}  // namespace

std::optional<CopyRequest> parseCopy(std::string_view arguments, ShellIo& io) {
  CopyRequest request;
  std::vector<CopyFile> files;
  bool joinNext = false;
  Mode mode = Mode::unset;
  for (const std::string& token : copyTokens(arguments)) {
    if (token == "+") {
      joinNext = true;
      continue;
    }
    if (token.starts_with('/')) {
      if (!takeSwitch(token, files, mode, request, io)) {
        return std::nullopt;
      }
      continue;
    }
    if (files.empty() || joinNext || request.sources.empty()) {
      if (!files.empty() && !joinNext) {
        // The first word after the sources is the target.
        request.sources = std::move(files);
        files.clear();
        request.target = CopyFile{token, mode};
        continue;
      }
      files.push_back(CopyFile{token, mode});
      joinNext = false;
      continue;
    }
    io.writeLine(message::tooManyParameters);
    return std::nullopt;
  }
  if (request.sources.empty()) {
    request.sources = std::move(files);
  }
  if (request.sources.empty()) {
    io.writeLine(message::parameterMissing);
    return std::nullopt;
  }
  return request;
}

}  // namespace shell
