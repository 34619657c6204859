#pragma once
// The prompt: the PROMPT text with its $ codes worked out, or "C:\PKT>" without one.
#include <string>

#include "shell/session.h"

namespace shell {

// $P drive and directory, $N drive, $G >, $L <, $B |, $Q =, $$ $, $T time, $D date,
// $V version, $_ line end, $E escape, $H backspace; other $ pairs show nothing.
std::string promptText(Session& session);

}  // namespace shell
