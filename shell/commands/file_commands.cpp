#include "shell/commands/file_commands.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/commands/questions.h"
#include "shell/messages.h"
#include "shell/path_parts.h"

namespace shell {
namespace {

constexpr std::uint8_t anyFile =
    host::attribute::readOnly | host::attribute::hidden | host::attribute::system;
constexpr std::size_t chunkSize = 32768;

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

// The arguments without switches, which no command here acts on.
std::vector<std::string> operands(std::string_view arguments) {
  std::vector<std::string> result;
  for (std::string& word : words(arguments)) {
    if (!word.starts_with('/')) {
      result.push_back(std::move(word));
    }
  }
  return result;
}

// One file opened by the copy, closed however the copy ends.
class OpenFile {
 public:
  OpenFile(host::Dos& dos, host::Handle handle) : dos_(dos), handle_(handle) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { close(); }

  [[nodiscard]] host::Handle handle() const { return handle_; }
  host::DosStatus close() {
    if (!open_) {
      return {};
    }
    open_ = false;
    return dos_.close(handle_);
  }

 private:
  host::Dos& dos_;
  host::Handle handle_;
  bool open_ = true;
};

enum class CopyOutcome { copied, failed, interrupted };

// `untilTextEnd`: an ASCII copy reads a source up to its first Ctrl+Z.
CopyOutcome copyBytes(host::Dos& dos, ShellIo& io, OpenFile& from, OpenFile& to,
                      bool untilTextEnd) {
  std::vector<std::uint8_t> chunk(chunkSize);
  for (;;) {
    if (io.breakPending()) {
      return CopyOutcome::interrupted;
    }
    const auto got = dos.read(from.handle(), chunk);
    if (!got.ok()) {
      io.writeLine(message::failure(got.status));
      return CopyOutcome::failed;
    }
    if (got.value == 0) {
      return CopyOutcome::copied;
    }
    std::uint16_t count = got.value;
    bool textEnded = false;
    if (untilTextEnd) {
      const std::string_view bytes(reinterpret_cast<const char*>(chunk.data()), count);
      const std::size_t end = bytes.find('\x1a');
      textEnded = end != std::string_view::npos;
      count = textEnded ? static_cast<std::uint16_t>(end) : count;
    }
    if (count == 0) {
      return CopyOutcome::copied;  // a write of nothing would cut the target
    }
    const auto put = dos.write(to.handle(), std::span(chunk.data(), count));
    if (!put.ok()) {
      io.writeLine(message::failure(put.status));
      return CopyOutcome::failed;
    }
    if (put.value < count) {
      io.writeLine(message::insufficientDiskSpace);
      return CopyOutcome::failed;
    }
    if (textEnded) {
      return CopyOutcome::copied;
    }
  }
}

// Where COPY puts the file: into a directory under the source's own name, or as named.
std::string copyTarget(host::Dos& dos, std::string_view from, std::string_view to) {
  const std::string_view name = namePart(from);
  if (to.empty()) {
    return std::string(name);
  }
  if (namesDirectoryOnly(to) || isDirectory(dos, to)) {
    return joinPath(to, name);
  }
  return std::string(to);
}

bool sameFile(host::Dos& dos, std::string_view one, std::string_view other) {
  const auto first = qualify(dos, one);
  const auto second = qualify(dos, other);
  return first && second && *first == *second;
}

// How a file is read or written: binary as it is, ASCII up to its first Ctrl+Z (and, for a
// target, with one Ctrl+Z after it).
enum class Mode { unset, ascii, binary };

struct CopyFile {
  std::string path;
  Mode mode = Mode::unset;
};

struct CopyRequest {
  std::vector<CopyFile> sources;  // more than one: joined with "+"
  std::optional<CopyFile> target;
  std::optional<bool> confirm;  // /-Y or /Y
};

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

// Whether COPY asks before it replaces a file: /-Y or /Y first, then COPYCMD; without either
// it asks at the prompt only, never in a batch file or a /C line.
bool confirmsOverwrite(Session& session, const CopyRequest& request) {
  if (request.confirm) {
    return *request.confirm;
  }
  const std::string preset =
      host::dos_names::toUpper(session.environment.get("COPYCMD").value_or(""));
  if (preset.find("/-Y") != std::string::npos) {
    return true;
  }
  if (preset.find("/Y") != std::string::npos) {
    return false;
  }
  return session.interactive && !session.inBatch();
}

// The source names a COPY source stands for: a directory's files, a pattern's matches, or
// the one name; each with the directory it was written with.
std::vector<std::string> expandSource(host::Dos& dos, const std::string& source, bool& expanded) {
  std::string pattern = source;
  if (isDirectory(dos, source) || namesDirectoryOnly(source)) {
    pattern = joinPath(source, "*.*");
  }
  expanded = pattern != source || host::dos_names::hasWildcard(source);
  if (!expanded) {
    return {source};
  }
  std::vector<std::string> names;
  host::FindState search;
  const std::string directory(directoryPart(pattern));
  for (auto found = dos.findFirst(pattern, anyFile, search); found.ok();
       found = dos.findNext(search)) {
    names.push_back(joinPath(directory, found.value.name));
  }
  return names;
}

// The name a wildcard target gives a source name: "?" takes the source's letter at that
// place, "*" the rest of the source's part, any other letter itself.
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
  name = cased;
  auto part = [](std::string_view from, std::size_t which) {
    const std::size_t dot = from.find('.');
    if (which == 0) {
      return from.substr(0, dot);
    }
    return dot == std::string_view::npos ? std::string_view{} : from.substr(dot + 1);
  };
  auto apply = [](std::string_view mask, std::string_view source) {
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
  };
  std::string mapped = apply(part(pattern, 0), part(name, 0));
  const std::string extension = apply(part(pattern, 1), part(name, 1));
  if (!extension.empty()) {
    mapped += '.';
    mapped += extension;
  }
  return mapped;
}

class Copier {
 public:
  Copier(Session& session, const CopyRequest& request)
      : session_(session),
        dos_(session.dos),
        io_(session.io()),
        request_(request),
        confirm_(confirmsOverwrite(session, request)) {}

  // Carries the request out and returns how many target files were written.
  int run() {
    if (request_.sources.size() > 1) {
      return join(request_.sources);
    }
    const CopyFile& source = request_.sources.front();
    bool expanded = false;
    const std::vector<std::string> names = expandSource(dos_, source.path, expanded);
    if (!expanded) {
      return copySingle(source);
    }
    if (names.empty()) {
      io_.writeLine(message::aboutFile(message::fileNotFound, source.path));
      return 0;
    }
    const std::string to = request_.target ? request_.target->path : "";
    // Many files onto one plain name: they are joined into it.
    if (!to.empty() && !host::dos_names::hasWildcard(to) && !namesDirectoryOnly(to) &&
        !isDirectory(dos_, to)) {
      std::vector<CopyFile> parts;
      for (const std::string& name : names) {
        parts.push_back(CopyFile{name, source.mode});
      }
      return join(parts);
    }
    int copied = 0;
    for (const std::string& name : names) {
      if (io_.breakPending()) {
        break;
      }
      io_.writeLine(name);
      std::string target = copyTarget(dos_, name, to);
      if (host::dos_names::hasWildcard(to)) {
        target = joinPath(directoryPart(to), mapName(namePart(to), namePart(name)));
      }
      copied += copyInto(CopyFile{name, source.mode}, target);
    }
    return copied;
  }

 private:
  // One source, no wildcards: the copy the program itself relies on, printing no names.
  int copySingle(const CopyFile& source) {
    const std::string to = request_.target ? request_.target->path : "";
    return copyInto(source, copyTarget(dos_, source.path, to));
  }

  // "a+b+c [target]": the sources one after another into the target. Without a target the
  // first source is the target: the others are appended to it, through a file beside it that
  // takes its place once whole, so that a failure leaves the first source as it was.
  int join(const std::vector<CopyFile>& parts) {
    const bool appending = !request_.target;
    const std::string target = appending
                                   ? parts.front().path
                                   : copyTarget(dos_, parts.front().path, request_.target->path);
    std::vector<std::string> names;
    for (const CopyFile& part : parts) {
      bool expanded = false;
      for (std::string& name : expandSource(dos_, part.path, expanded)) {
        names.push_back(std::move(name));
      }
    }
    if (names.empty()) {
      io_.writeLine(message::aboutFile(message::fileNotFound, parts.front().path));
      return 0;
    }
    // Joined files are text unless /B says otherwise.
    const Mode readMode = parts.front().mode == Mode::unset ? Mode::ascii : parts.front().mode;
    if (!appending && !mayReplace(target)) {
      return 0;
    }
    const std::string written = appending ? freeNameBeside(target) : target;
    const auto created = dos_.create(written, host::attribute::normal);
    if (!created.ok()) {
      io_.writeLine(message::failure(created.status));
      return 0;
    }
    OpenFile output(dos_, created.value);
    for (const std::string& name : names) {
      if (io_.breakPending()) {
        return abandon(output, written);
      }
      io_.writeLine(name);
      if (!appending && sameFile(dos_, name, target)) {
        io_.writeLine(message::contentLost);
        continue;
      }
      const auto source = dos_.open(name, host::Access::read);
      if (!source.ok()) {
        io_.writeLine(message::aboutFile(message::fileNotFound, name));
        continue;
      }
      OpenFile input(dos_, source.value);
      if (copyBytes(dos_, io_, input, output, readMode == Mode::ascii) != CopyOutcome::copied) {
        return abandon(output, written);
      }
    }
    if (!finishTarget(output, written)) {
      return 0;
    }
    if (appending) {
      return replaceWith(target, written) ? 1 : 0;
    }
    return 1;
  }

  int abandon(OpenFile& output, const std::string& written) {
    output.close();
    dos_.remove(written);
    return 0;
  }

  // A name free in the target's directory, for the file that is being joined.
  std::string freeNameBeside(const std::string& target) {
    for (int number = 0;; ++number) {
      char name[24];  // room for any int, so the compiler sees no truncation
      std::snprintf(name, sizeof name, "COPY%04d.TMP", number);
      std::string candidate = joinPath(directoryPart(target), name);
      if (!dos_.attributes(candidate).ok() || number == 9999) {
        return candidate;
      }
    }
  }

  bool replaceWith(const std::string& target, const std::string& written) {
    const host::DosStatus removed = dos_.remove(target);
    if (!removed.ok()) {
      io_.writeLine(message::failure(removed));
      dos_.remove(written);
      return false;
    }
    const host::DosStatus renamed =
        dos_.rename(written, joinPath(directoryPart(target), namePart(target)));
    if (!renamed.ok()) {
      // The joined text is whole under the other name: say so rather than lose it.
      io_.writeLine(message::aboutFile(message::failure(renamed), written));
      return false;
    }
    return true;
  }

  bool mayReplace(const std::string& target) {
    if (!confirm_ || !dos_.attributes(target).ok()) {
      return true;
    }
    const auto full = qualify(dos_, target);
    const std::string question = "Overwrite " + (full ? *full : target) + " (Yes/No/All)?";
    const char answer = ask(session_, question, "YNA");
    if (answer == 'A') {
      confirm_ = false;
    }
    return answer == 'Y' || answer == 'A';
  }

  int copyInto(const CopyFile& source, const std::string& target) {
    const auto opened = dos_.open(source.path, host::Access::read);
    if (!opened.ok()) {
      const std::string_view what =
          isMissing(opened.status) ? message::fileNotFound : message::failure(opened.status);
      io_.writeLine(message::aboutFile(what, source.path));
      return 0;
    }
    OpenFile input(dos_, opened.value);
    // Creating the target would empty the source before a byte of it was read.
    if (sameFile(dos_, source.path, target)) {
      io_.writeLine(message::copiedOntoItself);
      return 0;
    }
    if (!mayReplace(target)) {
      return 0;
    }
    const auto created = dos_.create(target, host::attribute::normal);
    if (!created.ok()) {
      io_.writeLine(message::failure(created.status));
      return 0;
    }
    OpenFile output(dos_, created.value);
    const Mode readMode = source.mode == Mode::unset ? Mode::binary : source.mode;
    if (copyBytes(dos_, io_, input, output, readMode == Mode::ascii) != CopyOutcome::copied) {
      output.close();
      // A partial copy must not pass for a whole one.
      dos_.remove(target);
      return 0;
    }
    return finishTarget(output, target) ? 1 : 0;
  }

  // The Ctrl+Z an ASCII target ends with, and the close that may still fail.
  bool finishTarget(OpenFile& output, const std::string& target) {
    if (request_.target && request_.target->mode == Mode::ascii) {
      const std::uint8_t endOfText = 0x1a;
      const auto put = dos_.write(output.handle(), std::span(&endOfText, 1));
      if (!put.ok() || put.value != 1) {
        io_.writeLine(put.ok() ? std::string(message::insufficientDiskSpace)
                               : std::string(message::failure(put.status)));
        output.close();
        dos_.remove(target);
        return false;
      }
    }
    const host::DosStatus closed = output.close();
    if (closed.ok()) {
      return true;
    }
    io_.writeLine(message::failure(closed));
    dos_.remove(target);
    return false;
  }

  Session& session_;
  host::Dos& dos_;
  ShellIo& io_;
  const CopyRequest& request_;
  bool confirm_;
};

// REN of one file, with the complaint DOS gives when it cannot be done.
void renameOne(host::Dos& dos, ShellIo& io, const std::string& from, const std::string& to) {
  // DOS has one complaint for a name that is taken and one that is not there.
  const auto found = dos.attributes(from);
  if (!found.ok() || (found.value & host::attribute::directory) != 0) {
    io.writeLine(message::duplicateName);
    return;
  }
  const std::string target = joinPath(directoryPart(from), to);
  if (dos.attributes(target).ok()) {
    io.writeLine(message::duplicateName);
    return;
  }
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
  if (dos.attributes(target).ok()) {
    return false;
  }
  return dos.rename(from, target).ok();
}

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

}  // namespace

bool fileExists(host::Dos& dos, std::string_view name) {
  host::FindState search;
  return dos.findFirst(name, anyFile, search).ok();
}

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
  // Each file once, by the list taken before the first rename.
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

void copyFile(Session& session, std::string_view arguments) {
  const std::optional<CopyRequest> request = parseCopy(arguments, session.io());
  if (!request) {
    return;
  }
  const int copied = Copier(session, *request).run();
  if (session.io().breakPending()) {
    return;
  }
  session.io().writeLine(message::filesCopied(copied));
}

void deleteFiles(Session& session, std::string_view arguments) {
  host::Dos& dos = session.dos;
  ShellIo& io = session.io();
  std::vector<std::string> names;
  bool askEach = false;
  for (std::string& word : words(arguments)) {
    if (word.starts_with('/')) {
      if (host::dos_names::toUpper(word) != "/P") {
        io.writeLine(message::invalidSwitch);
        return;
      }
      askEach = true;
      continue;
    }
    names.push_back(std::move(word));
  }
  if (names.empty()) {
    io.writeLine(message::parameterMissing);
    return;
  }
  if (names.size() > 1) {
    io.writeLine(message::tooManyParameters);
    return;
  }
  std::string pattern = names[0];
  // A directory's name stands for every file in it.
  if (namesDirectoryOnly(pattern) || isDirectory(dos, pattern)) {
    pattern = joinPath(pattern, "*.*");
  }
  if (!askEach && deletesEverything(namePart(pattern))) {
    io.writeLine(message::allFilesDeleted);
    if (ask(session, message::areYouSure, "YN") != 'Y') {
      return;
    }
  }
  host::FindState search;
  const auto first = dos.findFirst(pattern, host::attribute::normal, search);
  if (!first.ok()) {
    io.writeLine(isMissing(first.status) ? message::fileNotFound : message::failure(first.status));
    return;
  }
  // The whole list first: removing while searching would change what the search sees.
  std::vector<std::string> matches{first.value.name};
  for (auto next = dos.findNext(search); next.ok(); next = dos.findNext(search)) {
    matches.push_back(next.value.name);
  }
  const std::string_view directory = directoryPart(pattern);
  for (const std::string& name : matches) {
    if (io.breakPending()) {
      return;
    }
    const std::string path = joinPath(directory, name);
    if (askEach) {
      const auto full = qualify(dos, path);
      const char answer = ask(session, (full ? *full : path) + ",    Delete (Y/N)?", "YN");
      if (answer == 0) {
        return;
      }
      if (answer != 'Y') {
        continue;
      }
    }
    const host::DosStatus removed = dos.remove(path);
    if (!removed.ok()) {
      io.writeLine(message::aboutFile(message::failure(removed), name));
    }
  }
}

void typeFile(host::Dos& dos, ShellIo& io, std::string_view arguments) {
  const std::vector<std::string> names = operands(arguments);
  if (names.empty()) {
    io.writeLine(message::parameterMissing);
    return;
  }
  const std::string& name = names[0];
  const auto opened = dos.open(name, host::Access::read);
  if (!opened.ok()) {
    const std::string_view what =
        isMissing(opened.status) ? message::fileNotFound : message::failure(opened.status);
    io.writeLine(message::aboutFile(what, name));
    return;
  }
  OpenFile file(dos, opened.value);
  std::vector<std::uint8_t> chunk(chunkSize);
  while (!io.breakPending()) {
    const auto got = dos.read(file.handle(), chunk);
    if (!got.ok()) {
      io.writeLine(message::failure(got.status));
      return;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(chunk.data()), got.value);
    // Ctrl+Z ends a DOS text file.
    const std::size_t end = bytes.find('\x1a');
    io.write(bytes.substr(0, end));
    if (got.value == 0 || end != std::string_view::npos) {
      return;
    }
  }
}

}  // namespace shell
