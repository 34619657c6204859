#include "app/arguments.h"

#include <string_view>

#include "host/dos/settings.h"

namespace app {
namespace {

constexpr std::size_t kNameColumn = 22;  // BRIXSEL_DRIVE_<letter>

}  // namespace

ArgumentVerdict readArguments(int argc, const char* const* argv) {
  ArgumentVerdict verdict;
  bool version = false;
  bool check = false;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    // "/?" as DOS and Windows programs take it.
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      // Help wins over everything else on the line, as users expect of it.
      return {ArgumentsSay::help, {}};
    }
    if (argument == "--version") {
      version = true;
    } else if (argument == "--check" || argument == "-n") {
      check = true;
    } else if (verdict.unexpected.empty()) {
      verdict.unexpected = argument.empty() ? std::string("''") : std::string(argument);
      verdict.say = ArgumentsSay::wrong;
    }
  }
  if (verdict.say == ArgumentsSay::wrong) {
    return verdict;
  }
  if (version) {
    return {ArgumentsSay::version, {}};
  }
  return {check ? ArgumentsSay::check : ArgumentsSay::run, {}};
}

std::string usageText() {
  std::string text =
      "Usage: brixsel [--check | --help | --version]\n"
      "Renames the packet named in brixsel.cfg (read from the current directory) to the\n"
      "next numbered extension, kept in the counter file ftp.ext beside the packet.\n"
      "Run it without arguments in the directory that holds brixsel.cfg.\n"
      "\n"
      "  -n, --check     check the set-up as a run would go, one line per check, and\n"
      "                  exit with a run's code; changes nothing and runs no command\n"
      "  -h, --help, /?  show this help and exit\n"
      "  --version       show the version and exit\n"
      "\n"
      "Settings (environment):\n";
  for (const host::settings::Setting& setting : host::settings::known()) {
    if (!setting.meaning.empty()) {
      std::string name(setting.name);
      name.resize(kNameColumn, ' ');
      text += "  " + name + " " + std::string(setting.meaning) + "\n";
    }
  }
  text +=
      "\n"
      "Exit codes: 0 done, 1 a file missing, 2 fatal error, 3 break key, 4 cannot\n"
      "start, 5 the packet kept its name, 6 another run held the directory too long,\n"
      "7 no backup was made, 8 the packet was still being written. See brixsel(1).\n";
  return text;
}

std::string versionText() { return "brixsel " BRIXSEL_VERSION "\n"; }

std::string wrongArgumentText(const std::string& unexpected) {
  return "brixsel: unexpected argument " + unexpected +
         " (nothing was done); usage: brixsel [--check | --help | --version]\n";
}

}  // namespace app
