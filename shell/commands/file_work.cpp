#include "shell/commands/file_work.h"

#include <algorithm>

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/path_parts.h"

namespace shell {
namespace {

// One part of a name: 0 the name before the dot, 1 the extension.
std::string_view namePiece(std::string_view from, std::size_t which) {
  const std::size_t dot = from.find('.');
  if (which == 0) {
    return from.substr(0, dot);
  }
  return dot == std::string_view::npos ? std::string_view{} : from.substr(dot + 1);
}

// One part of a wildcard target laid over the same part of a source name.
std::string applyMask(std::string_view mask, std::string_view source) {
  std::string result;
  for (std::size_t at = 0; at < mask.size(); ++at) {
    if (mask[at] == '*') {
      if (at < source.size()) {
        result += source.substr(at);
      }
      return result;
    }
    if (mask[at] == '?') {
      if (at < source.size()) {
        result += source[at];
      }
      continue;
    }
    result += mask[at];
  }
  return result;
}

}  // namespace

bool isMissing(const host::DosStatus& status) {
  return status.critical == host::CriticalError::none &&
         (status.error == host::DosError::fileNotFound ||
          status.error == host::DosError::pathNotFound ||
          status.error == host::DosError::noMoreFiles);
}

bool isDirectory(host::Dos& dos, std::string_view path) {
  const auto found = dos.attributes(path);
  return found.ok() && (found.value & host::attribute::directory) != 0;
}

std::vector<std::string> operands(std::string_view arguments) {
  std::vector<std::string> result;
  for (std::string& word : words(arguments)) {
    if (!word.starts_with('/')) {
      result.push_back(std::move(word));
    }
  }
  return result;
}

bool sameFile(host::Dos& dos, std::string_view one, std::string_view other) {
  const auto first = qualify(dos, one);
  const auto second = qualify(dos, other);
  return first && second && *first == *second;
}

// The letters taken from the source are lower case when the pattern is written in lower case
// ("*.bak"), so that the new name follows the pattern's case as a name typed whole would.
std::string mapName(std::string_view pattern, std::string_view name) {
  const bool lowerCase =
      pattern.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos &&
      pattern.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos;
  std::string cased(name);
  if (lowerCase) {
    std::transform(cased.begin(), cased.end(), cased.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  }
  std::string mapped = applyMask(namePiece(pattern, 0), namePiece(cased, 0));
  const std::string extension = applyMask(namePiece(pattern, 1), namePiece(cased, 1));
  if (!extension.empty()) {
    mapped += '.';
    mapped += extension;
  }
  return mapped;
}

bool fileExists(host::Dos& dos, std::string_view name) {
  host::FindState search;
  return dos.findFirst(name, anyFile, search).ok();
}

}  // namespace shell
