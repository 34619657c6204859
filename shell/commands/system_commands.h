#pragma once
// Commands about the interpreter itself: HELP.
#include <string_view>

#include "shell/session.h"

namespace shell {

// HELP lists the commands; HELP name shows that command's help.
void helpCommand(Session& session, std::string_view arguments);

}  // namespace shell
