// REN: a file's new name in its own directory, or, with * and ?, a new name for each match.
#include <string>
#include <vector>

#include "host/dos/dos_names.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/file_work.h"
#include "shell/messages.h"
#include "shell/path_parts.h"

namespace shell {
namespace {

// REN of one file, with the complaint DOS gives when it cannot be done.
void renameOne(host::Dos& dos, ShellIo& io, const std::string& from, const std::string& to) {
  // DOS has one complaint for a name that is taken and one that is not there.
  const auto found = dos.attributes(from);
  if (!found.ok() || (found.value & host::attribute::directory) != 0) {
    io.writeLine(message::duplicateName);
    return;
  }
  // A taken new name (a file, a directory, a device) is refused by the rename itself.
  const std::string target = joinPath(directoryPart(from), to);
  const host::DosStatus renamed = dos.rename(from, target);
  if (renamed.ok()) {
    return;
  }
  if (renamed.error == host::DosError::accessDenied ||
      renamed.error == host::DosError::fileExists) {
    io.writeLine(message::duplicateName);
    return;
  }
  io.writeLine(message::failure(renamed));
}

// One file of a wildcard REN; false when its new name was taken or the rename failed.
bool renameQuietly(host::Dos& dos, const std::string& from, const std::string& to) {
  const std::string target = joinPath(directoryPart(from), to);
  if (sameFile(dos, from, target)) {
    return true;
  }
  // A taken new name is refused by the rename itself.
  return dos.rename(from, target).ok();
}

// "ren *.txt *.bak": each match once, by the list taken before the first rename.
void renameMatches(host::Dos& dos, ShellIo& io, const std::string& from, const std::string& to) {
  host::FindState search;
  std::vector<std::string> matches;
  for (auto found = dos.findFirst(from, host::attribute::normal, search); found.ok();
       found = dos.findNext(search)) {
    matches.push_back(found.value.name);
  }
  if (matches.empty()) {
    io.writeLine(message::duplicateName);
    return;
  }
  bool anyFailed = false;
  for (const std::string& name : matches) {
    if (io.breakPending()) {
      return;
    }
    const std::string mapped = mapName(to, name);
    anyFailed = !renameQuietly(dos, joinPath(directoryPart(from), name), mapped) || anyFailed;
  }
  if (anyFailed) {
    io.writeLine(message::duplicateName);
  }
}

}  // namespace

void renameFile(host::Dos& dos, ShellIo& io, std::string_view arguments) {
  const std::vector<std::string> names = operands(arguments);
  if (names.size() < 2) {
    io.writeLine(message::parameterMissing);
    return;
  }
  if (names.size() > 2) {
    io.writeLine(message::tooManyParameters);
    return;
  }
  const std::string& from = names[0];
  const std::string& to = names[1];
  // The new name stays in the old one's directory; a path there would be a move.
  if (!directoryPart(to).empty()) {
    io.writeLine(message::invalidParameter);
    return;
  }
  if (!host::dos_names::hasWildcard(from) && !host::dos_names::hasWildcard(to)) {
    renameOne(dos, io, from, to);
    return;
  }
  renameMatches(dos, io, from, to);
}

}  // namespace shell
