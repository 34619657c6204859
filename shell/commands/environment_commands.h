#pragma once
// Commands on the environment: SET, PATH, PROMPT.
#include <string_view>

#include "shell/session.h"

namespace shell {

// SET lists the environment; SET NAME=value sets NAME (upper case), SET NAME= removes it.
void setCommand(Session& session, std::string_view arguments);
// PATH shows the search path, PATH dirs sets it, PATH ; clears it.
void pathCommand(Session& session, std::string_view arguments);
// PROMPT text sets the prompt; PROMPT alone puts back the usual one.
void promptCommand(Session& session, std::string_view arguments);

}  // namespace shell
