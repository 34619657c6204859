// TYPE: a file's bytes up to the first Ctrl+Z.
#include <string>
#include <vector>

#include "shell/commands/file_commands.h"
#include "shell/commands/file_work.h"
#include "shell/messages.h"

namespace shell {

// Takes only the first operand as the file, and operands() has already dropped switches, so
// further names are ignored.
void typeFile(host::Dos& dos, ShellIo& io, std::string_view arguments) {
  const std::vector<std::string> names = operands(arguments);
  if (names.empty()) {
    io.writeLine(message::parameterMissing);
    return;
  }
  const std::string& name = names[0];
  const auto opened = dos.open(name, host::Access::read);
  if (!opened.ok()) {
    // A name that isn't there gets the short complaint; other failures keep their own text.
    const std::string_view what =
        isMissing(opened.status) ? message::fileNotFound : message::failure(opened.status);
    io.writeLine(message::aboutFile(what, name));
    return;
  }
  OpenFile file(dos, opened.value);
  FileChunk chunk;
  while (!io.breakPending()) {
    const auto got = dos.read(file.handle(), chunk.bytes());
    if (!got.ok()) {
      io.writeLine(message::failure(got.status));
      return;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(chunk.data()), got.value);
    // Ctrl+Z ends a DOS text file.
    const std::size_t end = bytes.find('\x1a');
    // With no Ctrl+Z, `end` is npos and the whole chunk is written; "ab", Ctrl+Z, "cd" writes "ab"
    // and stops.
    io.write(bytes.substr(0, end));
    // A read of zero bytes is the end of the file.
    if (got.value == 0 || end != std::string_view::npos) {
      return;
    }
  }
}

}  // namespace shell
