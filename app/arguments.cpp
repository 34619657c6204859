/*
 * Turns the command line into a verdict and builds the texts that answer it. The scan ranks what
 * it finds: help beats a wrong argument, a wrong argument beats the version, and a line with no
 * arguments means a run. The text functions only return strings, so the caller picks the stream
 * and the exit code.
 */
#include "app/arguments.h"

#include <string_view>

namespace app {

ArgumentVerdict readArguments(int argc, const char* const* argv) {
  ArgumentVerdict verdict;
  bool version = false;
  // Entry 0 is the program's own name. The scan goes on after a wrong argument because a later
  // --help must still win.
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--help" || argument == "-h") {
      // Help wins over everything else on the line, as users expect of it.
      return {ArgumentsSay::help, {}};
    }
    if (argument == "--version") {
      version = true;
    } else if (verdict.unexpected.empty()) {
      // An empty argument is stored as two quote marks, since an empty `unexpected` means that
      // none was found yet. With "" and then "x", the verdict keeps '' and passes over x.
      verdict.unexpected = argument.empty() ? std::string("''") : std::string(argument);
      verdict.say = ArgumentsSay::wrong;
    }
  }
  if (verdict.say == ArgumentsSay::wrong) {
    return verdict;
  }
  return {version ? ArgumentsSay::version : ArgumentsSay::run, {}};
}

std::string usageText() {
  return "Usage: brixsel [--help | --version]\n"
         "Renames the packet named in brixsel.cfg (read from the current directory) to the\n"
         "next numbered extension, kept in the counter file ftp.ext beside the packet.\n"
         "Run it without arguments in the directory that holds brixsel.cfg.\n"
         "\n"
         "  -h, --help   show this help and exit\n"
         "  --version    show the version and exit\n"
         "\n"
         "Exit codes: 0 done, 1 a file missing, 2 fatal error, 3 break key, 4 cannot start,\n"
         "5 the packet kept its name, 6 another run held the directory too long,\n"
         "7 the backup ftpext.old was not made.\n"
         "See brixsel(1).\n";
}

std::string versionText() { return "brixsel " BRIXSEL_VERSION "\n"; }

std::string wrongArgumentText(const std::string& unexpected) {
  return "brixsel: unexpected argument " + unexpected +
         " (nothing was done); usage: brixsel [--help | --version]\n";
}

}  // namespace app
