#pragma once
// The interpreter's console on the process's own standard input and output.
#include <functional>
#include <memory>
#include <string_view>

#include "shell/shell_io.h"

namespace shell {

// Whose process the interpreter runs in, which decides what a break from outside is: in
// brixcmd's own every break is the break key; inside the program only the key typed is, and
// a break another process sends ends the program (see posix/posix_shell_io.h).
enum class ConsoleHost { ownProcess, program };

// Where the console's text goes instead of standard output (the program's own console, for
// the interpreter inside it); empty for standard output.
using ConsoleOutput = std::function<void(std::string_view)>;

// The break key is watched for as long as the console lives.
std::unique_ptr<ShellIo> openConsoleIo(ConsoleHost host = ConsoleHost::ownProcess,
                                       ConsoleOutput output = {});
// The same, for a host that asked once whether standard input is the console and keeps the
// answer (the program, whose standard input is the same for all its commands).
std::unique_ptr<ShellIo> openConsoleIo(ConsoleHost host, ConsoleOutput output, bool inputIsConsole);

// Whether standard input is the terminal (console), whose own echo shows what is typed.
bool inputIsConsole();
// Whether that terminal echoes Ctrl+C itself ("^C").
bool consoleEchoesBreak();

}  // namespace shell
