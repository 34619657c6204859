#pragma once
// The command tail a program was started with, as DOS hands it over: everything after the
// program's name, one blank taken off its start. On Linux the arguments joined with blanks;
// on Windows the command line as written, quotes and all.
#include <string>

namespace host {

std::string commandTailOf(int argc, char** argv);

}  // namespace host
