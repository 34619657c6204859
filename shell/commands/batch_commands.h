#pragma once
// The commands of the batch language: ECHO, REM, CALL, EXIT, IF.
#include <string_view>

#include "shell/session.h"

namespace shell {

void echoCommand(Session& session, std::string_view arguments);
void remarkCommand(Session& session, std::string_view arguments);
void callCommand(Session& session, std::string_view arguments);
void exitCommand(Session& session, std::string_view arguments);
void ifCommand(Session& session, std::string_view arguments);

}  // namespace shell
