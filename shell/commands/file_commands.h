#pragma once
// The interpreter's commands on files: REN, COPY, DEL and TYPE. Each prints its own
// complaint and returns; none of them fails the interpreter.
#include <string_view>

#include "host/dos/dos.h"
#include "shell/shell_io.h"

namespace shell {

// REN old new: `new` is a name in the directory of `old`. Without wildcards.
void renameFile(host::Dos& dos, ShellIo& io, std::string_view arguments);
// COPY from [to]: one file to a file or into a directory (the current one when `to` is
// missing). Switches (/A, /B, /V, /Y) are accepted and ignored; the copy is byte for byte.
void copyFile(host::Dos& dos, ShellIo& io, std::string_view arguments);
// DEL name: every file matching the name, which may hold * and ?.
void deleteFiles(host::Dos& dos, ShellIo& io, std::string_view arguments);
// TYPE name: the file's bytes up to the first Ctrl+Z.
void typeFile(host::Dos& dos, ShellIo& io, std::string_view arguments);

// Whether a file (not a directory) matches `name`, which may hold * and ?.
bool fileExists(host::Dos& dos, std::string_view name);

}  // namespace shell
