// DEL (ERASE): every file a name matches, or every file of a directory; "*.*" asks first.
#include <optional>
#include <string>
#include <vector>

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/file_work.h"
#include "shell/commands/questions.h"
#include "shell/messages.h"
#include "shell/path_parts.h"

namespace shell {
namespace {

// DOS asks before it empties a whole directory: "*.*" and the like, or a directory's name.
bool deletesEverything(std::string_view pattern) {
  const std::string name = host::dos_names::toUpper(pattern);
  const std::size_t dot = name.find('.');
  auto allWild = [](std::string_view part) {
    return part == "*" || (!part.empty() && part.find_first_not_of('?') == std::string_view::npos);
  };
  if (dot == std::string::npos) {
    return name == "*";
  }
  return allWild(std::string_view(name).substr(0, dot)) &&
         allWild(std::string_view(name).substr(dot + 1));
}

// DEL's one name (as a pattern) and its /P; nothing, after the complaint, when the line is wrong.
std::optional<std::string> deletePattern(host::Dos& dos, ShellIo& io, std::string_view arguments,
                                         bool& askEach) {
  std::vector<std::string> names;
  for (std::string& word : words(arguments)) {
    if (word.starts_with('/')) {
      if (host::dos_names::toUpper(word) != "/P") {
        io.writeLine(message::invalidSwitch);
        return std::nullopt;
      }
      askEach = true;
      continue;
    }
    names.push_back(std::move(word));
  }
  if (names.empty()) {
    io.writeLine(message::parameterMissing);
    return std::nullopt;
  }
  if (names.size() > 1) {
    io.writeLine(message::tooManyParameters);
    return std::nullopt;
  }
  // A directory's name stands for every file in it.
  if (namesDirectoryOnly(names[0]) || isDirectory(dos, names[0])) {
    return joinPath(names[0], "*.*");
  }
  return names[0];
}

// The names a pattern matches, all of them before the first goes: removing while searching
// would change what the search sees. Nothing, after the complaint, when none matches.
std::optional<std::vector<std::string>> deleteMatches(host::Dos& dos, ShellIo& io,
                                                      const std::string& pattern) {
  host::FindState search;
  const auto first = dos.findFirst(pattern, host::attribute::normal, search);
  if (!first.ok()) {
    io.writeLine(isMissing(first.status) ? message::fileNotFound : message::failure(first.status));
    return std::nullopt;
  }
  std::vector<std::string> matches{first.value.name};
  for (auto next = dos.findNext(search); next.ok(); next = dos.findNext(search)) {
    matches.push_back(next.value.name);
  }
  return matches;
}

// /P's question for one file: 'Y', 'N', or 0 when no answer comes.
char askToDelete(Session& session, const std::string& path) {
  const auto full = qualify(session.dos, path);
  return ask(session, (full ? *full : path) + ",    Delete (Y/N)?", "YN");
}

}  // namespace

void deleteFiles(Session& session, std::string_view arguments) {
  host::Dos& dos = session.dos;
  ShellIo& io = session.io();
  bool askEach = false;
  const std::optional<std::string> pattern = deletePattern(dos, io, arguments, askEach);
  if (!pattern) {
    return;
  }
  if (!askEach && deletesEverything(namePart(*pattern))) {
    io.writeLine(message::allFilesDeleted);
    if (ask(session, message::areYouSure, "YN") != 'Y') {
      return;
    }
  }
  const auto matches = deleteMatches(dos, io, *pattern);
  if (!matches) {
    return;
  }
  const std::string_view directory = directoryPart(*pattern);
  for (const std::string& name : *matches) {
    if (io.breakPending()) {
      return;
    }
    const std::string path = joinPath(directory, name);
    const char answer = askEach ? askToDelete(session, path) : 'Y';
    if (answer == 0) {
      return;
    }
    if (answer != 'Y') {
      continue;
    }
    const host::DosStatus removed = dos.remove(path);
    if (!removed.ok()) {
      io.writeLine(message::aboutFile(message::failure(removed), name));
    }
  }
}

}  // namespace shell
