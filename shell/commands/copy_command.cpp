// COPY: a file, a pattern's matches or a directory's files, to a file, a pattern or a
// directory; sources joined with "+" (or many files onto one name) into one.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/dos/dos_names.h"
#include "shell/commands/copy_request.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/file_work.h"
#include "shell/commands/questions.h"
#include "shell/messages.h"
#include "shell/path_parts.h"

namespace shell {
namespace {

enum class CopyOutcome { copied, failed, interrupted };

// `untilTextEnd`: an ASCII copy reads a source up to its first Ctrl+Z.
CopyOutcome copyBytes(host::Dos& dos, ShellIo& io, OpenFile& from, OpenFile& to,
                      bool untilTextEnd) {
  FileChunk chunk;
  for (;;) {
    if (io.breakPending()) {
      return CopyOutcome::interrupted;
    }
    const auto got = dos.read(from.handle(), chunk.bytes());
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
    // A plain name is opened first: a file that opens is no directory, and the copy reads it
    // through that open rather than asking about it and opening it after.
    if (!host::dos_names::hasWildcard(source.path) && !namesDirectoryOnly(source.path)) {
      const auto opened = dos_.open(source.path, host::Access::read);
      if (opened.ok()) {
        OpenFile input(dos_, opened.value);
        return copySingle(source, &input);
      }
    }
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
    return copyEach(names, source.mode, to);
  }

 private:
  // One source, no wildcards: the copy the program itself relies on, printing no names.
  int copySingle(const CopyFile& source, OpenFile* opened = nullptr) {
    const std::string to = request_.target ? request_.target->path : "";
    return copyInto(source, copyTarget(dos_, source.path, to), opened);
  }

  // A pattern's matches, each to its own target, its name shown as it goes.
  int copyEach(const std::vector<std::string>& names, Mode mode, const std::string& to) {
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
      copied += copyInto(CopyFile{name, mode}, target);
    }
    return copied;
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
    if (!joinInto(written, names, readMode == Mode::ascii, appending ? "" : target)) {
      return 0;
    }
    if (appending) {
      return replaceWith(target, written) ? 1 : 0;
    }
    return 1;
  }

  // The joined sources written to `written`, whole, or not there at all. A source that is
  // `target` itself (when there is one) would be read after its own emptying: it is skipped.
  bool joinInto(const std::string& written, const std::vector<std::string>& names,
                bool untilTextEnd, const std::string& target) {
    const auto created = dos_.create(written, host::attribute::normal);
    if (!created.ok()) {
      io_.writeLine(message::failure(created.status));
      return false;
    }
    OpenFile output(dos_, created.value);
    for (const std::string& name : names) {
      if (io_.breakPending()) {
        return abandon(output, written);
      }
      io_.writeLine(name);
      if (!target.empty() && sameFile(dos_, name, target)) {
        io_.writeLine(message::contentLost);
        continue;
      }
      const auto source = dos_.open(name, host::Access::read);
      if (!source.ok()) {
        io_.writeLine(message::aboutFile(message::fileNotFound, name));
        continue;
      }
      OpenFile input(dos_, source.value);
      if (copyBytes(dos_, io_, input, output, untilTextEnd) != CopyOutcome::copied) {
        return abandon(output, written);
      }
    }
    return finishTarget(output, written);
  }

  // A target given up: what the copy had written of it goes.
  bool abandon(OpenFile& output, const std::string& written) {
    // The copy has failed and says so already; the file is given up, and its removal, not
    // its close, is what decides whether a partial copy stays.
    host::ignoreStatus(output.close());
    discard(written);
    return false;
  }

  // A partial target must not pass for a whole one: it goes, or, when even that fails, its
  // name is said beside the failure already shown.
  void discard(const std::string& target) {
    const host::DosStatus removed = dos_.remove(target);
    if (!removed.ok() && !isMissing(removed)) {
      io_.writeLine(message::aboutFile(message::failure(removed), target));
    }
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
      discard(written);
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

  // `opened`: the source, when the caller has opened it already.
  int copyInto(const CopyFile& source, const std::string& target, OpenFile* opened = nullptr) {
    if (opened != nullptr) {
      return copyFrom(source, target, *opened);
    }
    const auto made = dos_.open(source.path, host::Access::read);
    if (!made.ok()) {
      const std::string_view what =
          isMissing(made.status) ? message::fileNotFound : message::failure(made.status);
      io_.writeLine(message::aboutFile(what, source.path));
      return 0;
    }
    OpenFile input(dos_, made.value);
    return copyFrom(source, target, input);
  }

  int copyFrom(const CopyFile& source, const std::string& target, OpenFile& input) {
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
      abandon(output, target);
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
        return abandon(output, target);
      }
    }
    const host::DosStatus closed = output.close();
    if (closed.ok()) {
      return true;
    }
    io_.writeLine(message::failure(closed));
    discard(target);
    return false;
  }

  Session& session_;
  host::Dos& dos_;
  ShellIo& io_;
  const CopyRequest& request_;
  bool confirm_;
};

}  // namespace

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

}  // namespace shell
