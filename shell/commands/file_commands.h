#pragma once
// The interpreter's commands on files: REN, COPY, DEL and TYPE, each in a file of its own
// (rename_command.cpp, copy_command.cpp, ...). Each prints its own
// complaint and returns; none of them fails the interpreter.
#include <string_view>

#include "host/dos/dos.h"
#include "shell/session.h"
#include "shell/shell_io.h"

namespace shell {

// REN old new: `new` is a name in the directory of `old`; with * and ? in both, each file
// that matches `old` gets the name `new` makes of it ("ren *.txt *.bak").
void renameFile(host::Dos& dos, ShellIo& io, std::string_view arguments);
// COPY source[+source...] [target] [/A | /B] [/V] [/Y | /-Y]: a file, a pattern's matches
// or a directory's files, to a file, a pattern or a directory; sources joined with "+" (or
// many files onto one name) are joined into one, as text unless /B is given.
void copyFile(Session& session, std::string_view arguments);
// DEL name [/P]: every file matching the name (a directory's name: every file in it);
// "*.*" asks first, /P asks for each file.
void deleteFiles(Session& session, std::string_view arguments);
// TYPE name: the file's bytes up to the first Ctrl+Z.
void typeFile(host::Dos& dos, ShellIo& io, std::string_view arguments);

// Whether a file (not a directory) matches `name`, which may hold * and ?.
bool fileExists(host::Dos& dos, std::string_view name);

}  // namespace shell
