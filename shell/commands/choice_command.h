#pragma once
// CHOICE, as DOS 6 has it: shows a prompt, waits for one of the keys it allows, and leaves the
// key's place in the list as ERRORLEVEL, for the IF ERRORLEVEL ladder of a menu batch file.
#include <string_view>

#include "shell/session.h"

namespace shell {

// CHOICE [/C[:]keys] [/N] [/S] [/T[:]c,nn] [text]
void choiceCommand(Session& session, std::string_view arguments);

}  // namespace shell
