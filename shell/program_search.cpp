/*
 * Finds the program file that a command word stands for. findProgram checks the word, chooses the
 * directories and tries candidates in order until one is there. Programs are recognised by their
 * attributes, while a batch file is opened at once and its content handed back with the result. An
 * empty result covers both a word that cannot name a program and a search without a hit.
 */
#include "shell/program_search.h"

#include <algorithm>
#include <array>
#include <vector>

#include "host/dos/dos_names.h"
#include "shell/batch_file.h"
#include "shell/command_line.h"
#include "shell/commands/file_work.h"
#include "shell/path_parts.h"

namespace shell {
namespace {

// The order is the precedence within one directory: for FTP the search tries FTP.COM, FTP.EXE and
// FTP.BAT before it moves to the next directory.
constexpr std::array<std::string_view, 3> runnable{".COM", ".EXE", ".BAT"};

bool isFile(host::Dos& dos, const std::string& path) {
  const auto found = dos.attributes(path);
  return found.ok() && (found.value & host::attribute::directory) == 0;
}

// A batch file found is read through the very open that finds it. Only a failed open asks
// again whether a file is there (one that cannot be read is still found, as DOS finds it).
std::optional<FoundProgram> findBatch(host::Dos& dos, std::string candidate) {
  const auto opened = dos.open(candidate, host::Access::read);
  if (opened.ok()) {
    return FoundProgram{std::move(candidate), true, true, readOpenBatchFile(dos, opened.value)};
  }
  // The open may also have failed on a directory of that name, which is no program, so the
  // attributes decide.
  if (isMissing(opened.status) || !isFile(dos, candidate)) {
    return std::nullopt;
  }
  return FoundProgram{std::move(candidate), true, false, std::nullopt};
}

// Whether `candidate`, of that extension, is a program there.
std::optional<FoundProgram> findAs(host::Dos& dos, std::string candidate,
                                   std::string_view extension) {
  if (extension == ".BAT") {
    return findBatch(dos, std::move(candidate));
  }
  if (!isFile(dos, candidate)) {
    return std::nullopt;
  }
  return FoundProgram{std::move(candidate), false, false, std::nullopt};
}

// The directories to look in: the current one ("") and those of PATH, in order.
std::vector<std::string> searchDirectories(const Environment& environment) {
  // The empty entry leaves the word as typed, so DOS resolves it against the current directory,
  // ahead of PATH.
  std::vector<std::string> directories{""};
  const std::string path = environment.get("PATH").value_or("");
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view entry = trim(rest.substr(0, end));
    // Without a further semicolon the whole rest is used up, which ends the loop. "C:\DOS;;D:"
    // yields "C:\DOS\" and "D:", the empty entry being skipped.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (entry.empty()) {
      continue;
    }
    std::string directory(entry);
    if (!directory.ends_with('\\') && !directory.ends_with('/') && !directory.ends_with(':')) {
      directory += '\\';
    }
    directories.push_back(std::move(directory));
  }
  return directories;
}

}  // namespace

std::optional<FoundProgram> findProgram(host::Dos& dos, const Environment& environment,
                                        std::string_view word) {
  const std::string_view name = namePart(word);
  if (name.empty() || host::dos_names::hasWildcard(word)) {
    return std::nullopt;
  }
  // The extension starts at the first dot, so "a.b.com" has ".B.COM" and is refused, as is "ftp."
  // with its bare dot.
  const std::size_t dot = name.find('.');
  const std::string extension =
      dot == std::string_view::npos ? "" : host::dos_names::toUpper(name.substr(dot));
  if (!extension.empty() &&
      std::find(runnable.begin(), runnable.end(), extension) == runnable.end()) {
    return std::nullopt;
  }
  // A word with a drive or directory is looked for only there; PATH is not consulted.
  const bool placed = !directoryPart(word).empty();
  const std::vector<std::string> directories =
      placed ? std::vector<std::string>{""} : searchDirectories(environment);
  for (const std::string& directory : directories) {
    const std::string base = directory + std::string(word);
    if (!extension.empty()) {
      if (auto found = findAs(dos, base, extension)) {
        return found;
      }
      // A given extension is the only one tried, so FTP.EXE never finds FTP.COM.
      continue;
    }
    for (const std::string_view tried : runnable) {
      if (auto found = findAs(dos, base + std::string(tried), tried)) {
        return found;
      }
    }
  }
  return std::nullopt;
}

}  // namespace shell
