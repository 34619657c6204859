#pragma once
// The commands of the batch language: ECHO, REM, CALL, EXIT, IF, GOTO, SHIFT, FOR, PAUSE.
#include <string_view>

#include "shell/session.h"

namespace shell {

void echoCommand(Session& session, std::string_view arguments);
void remarkCommand(Session& session, std::string_view arguments);
void callCommand(Session& session, std::string_view arguments);
void exitCommand(Session& session, std::string_view arguments);
// IF [NOT] EXIST name | string==string | ERRORLEVEL n, then a command.
void ifCommand(Session& session, std::string_view arguments);
// GOTO label: the batch file goes on after the line ":label".
void gotoCommand(Session& session, std::string_view arguments);
void shiftCommand(Session& session, std::string_view arguments);
// FOR %v IN (set) DO command: the command once for each item, wildcards naming files.
void forCommand(Session& session, std::string_view arguments);
void pauseCommand(Session& session, std::string_view arguments);

}  // namespace shell
