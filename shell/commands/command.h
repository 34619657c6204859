#pragma once
// One internal command of the interpreter: its names, its help, and what carries it out.
#include <string_view>

#include "shell/session.h"

namespace shell {

// `arguments` is everything after the command word, as written ("cd\pkt" gives "\pkt").
using CommandHandler = void (*)(Session& session, std::string_view arguments);

struct Command {
  std::string_view name;
  std::string_view alias;    // a second name ("ERASE" for DEL), or empty
  std::string_view summary;  // one line, for HELP's list
  std::string_view help;     // the text of "/?", lines ended by "\n"
  CommandHandler run;
  // The arguments are text or a command of their own (ECHO, IF, FOR): only a first
  // argument "/?" asks for help, so that "echo use /? for help" prints its text.
  bool takesText = false;
};

}  // namespace shell
