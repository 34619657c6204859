// DEL (ERASE): every file a name matches, or every file of a directory; "*.*" asks first.
#include <cstdint>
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

// DEL's one name and its /P; nothing, after the complaint, when the line is wrong.
std::optional<std::string> deleteOperand(ShellIo& io, std::string_view arguments, bool& askEach) {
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

// A plain name (no wildcard, no directory alone) that is a file: one search with every
// attribute answers both whether it is a directory and what DEL's own search for it finds.
// Nothing when it is not there or is a directory: those go the long way, which asks again.
std::optional<host::FindEntry> plainFile(host::Dos& dos, const std::string& name) {
  if (host::dos_names::hasWildcard(name) || namesDirectoryOnly(name)) {
    return std::nullopt;
  }
  host::FindState search;
  constexpr std::uint8_t everything = anyFile | host::attribute::directory;
  const auto found = dos.findFirst(name, everything, search);
  if (!found.ok() || (found.value.attributes & host::attribute::directory) != 0) {
    return std::nullopt;
  }
  return found.value;
}

// The files DEL goes through for its one name; nothing, after the complaint, when there are
// none or the user says no.
std::optional<std::vector<std::string>> deleteList(Session& session, const std::string& name,
                                                   bool askEach, std::string& pattern) {
  host::Dos& dos = session.dos;
  ShellIo& io = session.io();
  if (const auto file = plainFile(dos, name)) {
    pattern = name;
    // DEL's own search passes over hidden and system files.
    if ((file->attributes & (host::attribute::hidden | host::attribute::system)) != 0) {
      io.writeLine(message::fileNotFound);
      return std::nullopt;
    }
    return std::vector<std::string>{file->name};
  }
  // A directory's name stands for every file in it.
  pattern = namesDirectoryOnly(name) || isDirectory(dos, name) ? joinPath(name, "*.*") : name;
  if (!askEach && deletesEverything(namePart(pattern))) {
    io.writeLine(message::allFilesDeleted);
    if (ask(session, message::areYouSure, "YN") != 'Y') {
      return std::nullopt;
    }
  }
  return deleteMatches(dos, io, pattern);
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
  const std::optional<std::string> operand = deleteOperand(io, arguments, askEach);
  if (!operand) {
    return;
  }
  std::string pattern;
  const auto matches = deleteList(session, *operand, askEach, pattern);
  if (!matches) {
    return;
  }
  const std::string_view directory = directoryPart(pattern);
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
