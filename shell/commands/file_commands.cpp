#include "shell/commands/file_commands.h"

#include <span>
#include <string>
#include <vector>

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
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

CopyOutcome copyBytes(host::Dos& dos, ShellIo& io, OpenFile& from, OpenFile& to) {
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
    const auto put = dos.write(to.handle(), std::span(chunk.data(), got.value));
    if (!put.ok()) {
      io.writeLine(message::failure(put.status));
      return CopyOutcome::failed;
    }
    if (put.value < got.value) {
      io.writeLine(message::insufficientDiskSpace);
      return CopyOutcome::failed;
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

int copyOne(host::Dos& dos, ShellIo& io, std::string_view from, std::string_view to) {
  const auto source = dos.open(from, host::Access::read);
  if (!source.ok()) {
    const std::string_view what =
        isMissing(source.status) ? message::fileNotFound : message::failure(source.status);
    io.writeLine(message::aboutFile(what, from));
    return 0;
  }
  OpenFile input(dos, source.value);
  const std::string target = copyTarget(dos, from, to);
  // Creating the target would empty the source before a byte of it was read.
  if (sameFile(dos, from, target)) {
    io.writeLine(message::copiedOntoItself);
    return 0;
  }
  const auto created = dos.create(target, host::attribute::normal);
  if (!created.ok()) {
    io.writeLine(message::failure(created.status));
    return 0;
  }
  OpenFile output(dos, created.value);
  const CopyOutcome outcome = copyBytes(dos, io, input, output);
  const host::DosStatus closed = output.close();
  if (outcome == CopyOutcome::copied && closed.ok()) {
    return 1;
  }
  if (outcome == CopyOutcome::copied) {
    io.writeLine(message::failure(closed));
  }
  // A partial copy must not pass for a whole one.
  dos.remove(target);
  return 0;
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
  if (!directoryPart(to).empty() || host::dos_names::hasWildcard(from) ||
      host::dos_names::hasWildcard(to)) {
    io.writeLine(message::invalidParameter);
    return;
  }
  const auto found = dos.attributes(from);
  if (!found.ok() || (found.value & host::attribute::directory) != 0) {
    io.writeLine(message::fileNotFound);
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

void copyFile(host::Dos& dos, ShellIo& io, std::string_view arguments) {
  const std::vector<std::string> names = operands(arguments);
  if (names.empty()) {
    io.writeLine(message::parameterMissing);
    return;
  }
  if (names.size() > 2) {
    io.writeLine(message::tooManyParameters);
    return;
  }
  const int copied = copyOne(dos, io, names[0], names.size() == 2 ? names[1] : "");
  if (io.breakPending()) {
    return;
  }
  io.writeLine(message::filesCopied(copied));
}

void deleteFiles(host::Dos& dos, ShellIo& io, std::string_view arguments) {
  const std::vector<std::string> names = operands(arguments);
  if (names.empty()) {
    io.writeLine(message::parameterMissing);
    return;
  }
  if (names.size() > 1) {
    io.writeLine(message::tooManyParameters);
    return;
  }
  const std::string& pattern = names[0];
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
    const host::DosStatus removed = dos.remove(joinPath(directory, name));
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
