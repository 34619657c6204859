#pragma once
// Running a program found on the drives: the command tail, the interpreter's environment, and
// its standard input and output where a redirection puts them. Its return code becomes
// ERRORLEVEL.
#include <string_view>

#include "shell/session.h"

namespace shell {

void runExternalProgram(Session& session, std::string_view path, std::string_view tail);

// A name that is no internal command: the program or batch file it names, found as DOS
// finds them, run with `tail`; `chain` as for Session::startBatch. "Bad command or file
// name" on the screen when there is none.
void runNamedProgram(Session& session, std::string_view name, std::string_view tail, bool chain);

}  // namespace shell
