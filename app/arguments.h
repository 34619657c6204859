#pragma once
// The command line. The program takes no arguments, but a Unix user's first "--help" must
// answer rather than move a packet: any argument stops the program before it touches anything.
#include <string>

namespace app {

enum class ArgumentsSay { run, check, help, version, wrong };

struct ArgumentVerdict {
  ArgumentsSay say = ArgumentsSay::run;
  std::string unexpected;  // the first argument that is none of the options
};

ArgumentVerdict readArguments(int argc, const char* const* argv);

// The answer of --help, for standard output.
std::string usageText();
// The answer of --version.
std::string versionText();
// What a wrong argument gets on standard error: what was wrong, and the usage line.
std::string wrongArgumentText(const std::string& unexpected);

}  // namespace app
