// brixcmd: the command interpreter. "brixcmd /C line" carries out one command line;
// "brixcmd" alone reads command lines from standard input, with a prompt, until EXIT or the
// end of input. Started by the program it works in the program's drives and directories and
// hands its final ones back over the session channel (host/session_channel.h).
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "host/dos/drive_table.h"
#include "host/dos/host_dos.h"
#include "host/process/command_tail.h"
#include "host/process/program_exec.h"
#include "host/process/session_channel.h"
#include "host/process/standard_handles.h"
#include "host/process/system_drive.h"
#include "shell/console_io.h"
#include "shell/interpreter.h"

namespace {

constexpr int exitCannotStart = 4;
constexpr int exitUsage = 1;

struct Invocation {
  bool interactive = false;
  bool valid = true;
  std::string line;
};

// The command tail as DOS passes it: "/C" and a blank, then the line.
Invocation readArguments(int argc, char** argv) {
  std::string tail = host::commandTailOf(argc, argv);
  if (tail.empty()) {
    return {true, true, {}};
  }
  if (!tail.starts_with("/C") && !tail.starts_with("/c")) {
    return {false, false, {}};
  }
  tail.erase(0, 2);
  if (tail.starts_with(' ')) {
    tail.erase(0, 1);
  }
  return {false, true, tail};
}

constexpr const char* helpText =
    "Usage: brixcmd [/C command line]\n"
    "Carries out DOS command lines over the drives of brixsel.\n"
    "\n"
    "  /C line      carry out that one command line, then end\n"
    "  (nothing)    read command lines from standard input, with a prompt, until EXIT\n"
    "  /?, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "See brixcmd(1).\n";

// "/?", "--help" and "--version" alone answer on standard output; nothing else is looked at.
std::optional<int> answerQuestion(int argc, char** argv) {
  if (argc != 2) {
    return std::nullopt;
  }
  const std::string_view argument = argv[1];
  if (argument == "/?" || argument == "--help") {
    std::fputs(helpText, stdout);
    return 0;
  }
  if (argument == "--version") {
    std::fputs("brixcmd " BRIXSEL_VERSION "\n", stdout);
    return 0;
  }
  return std::nullopt;
}

std::optional<host::DriveTable> startingDrives(const std::optional<host::SessionLink>& link) {
  if (link) {
    if (auto handed = host::DriveTable::parse(link->driveState())) {
      return handed;
    }
  }
  try {
    return host::DriveTable::fromProcess(host::systemDriveDirectory());
  } catch (const host::StartupError& failure) {
    std::fprintf(stderr, "brixcmd: %s\n", failure.what());
    return std::nullopt;
  }
}

// Carries the invocation out and returns the ERRORLEVEL it left; the console is closed when
// this returns.
int runInterpreter(host::Dos& dos, const Invocation& invocation, bool startedByProgram) {
  const auto io = shell::openConsoleIo();
  shell::Interpreter interpreter(dos, *io);
  if (invocation.interactive) {
    interpreter.runInteractive();
  } else if (startedByProgram) {
    // Started by the program: the line is one the program built, and stays literal.
    interpreter.runLine(invocation.line);
  } else {
    interpreter.runUserLine(invocation.line);
  }
  return interpreter.errorLevel();
}

}  // namespace

int main(int argc, char** argv) {
  host::openClosedStandardHandles();
  // Output into a pipe whose reader has gone is lost; the commands still do their work.
  host::loseOutputToClosedPipes();
  // First of all, so that nothing this process starts can see the channel.
  std::optional<host::SessionLink> link = host::SessionLink::takeFromEnvironment();
  if (const std::optional<int> answered = answerQuestion(argc, argv)) {
    return *answered;
  }
  const Invocation invocation = readArguments(argc, argv);
  if (!invocation.valid) {
    std::fprintf(stderr, "usage: brixcmd [/C command line]\n");
    return exitUsage;
  }
  std::optional<host::DriveTable> drives = startingDrives(link);
  if (!drives) {
    return exitCannotStart;
  }
  const auto dos = host::openHostDos(std::move(*drives), host::hostPrograms());
  // Started by the program, a host FIFO or device among the drives is no DOS file: copying to
  // or from one must not hang the command, and with it the run that holds its directory's lock.
  // A user's own session may read one, as a command of theirs may wait for anything.
  if (link) {
    dos->refuseSpecialFiles(true);
  }
  const int errorLevel = runInterpreter(*dos, invocation, link.has_value());
  if (link) {
    link->report(dos->drives().serialize());
    return 0;  // the program never reads it
  }
  return invocation.interactive ? 0 : errorLevel;
}
