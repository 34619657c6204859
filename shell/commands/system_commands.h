#pragma once
// Commands about the interpreter and its console: HELP, VER, CLS.
#include <string_view>

#include "shell/session.h"

namespace shell {

// HELP lists the commands; HELP name shows that command's help.
void helpCommand(Session& session, std::string_view arguments);
void versionCommand(Session& session, std::string_view arguments);
void clearScreenCommand(Session& session, std::string_view arguments);

}  // namespace shell
