#include "host/process/program_exec.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/dos/drive_table.h"
#include "host/process/exec_arguments.h"
#include "host/process/session_channel.h"
#include "host/terminal/posix/death_watch.h"
#include "host/terminal/posix/terminal_restore.h"
#include "host/terminal/posix/termination_signals.h"

namespace host {
namespace {

// Why a program could not be started, as DOS's 4Bh reports it.
//   ENOENT, ELOOP, ENAMETOOLONG  file not found
//   ENOTDIR                      path not found
//   EACCES, EPERM, EISDIR,
//   ETXTBSY                      access denied
//   ENOEXEC                      bad format
//   E2BIG                        bad environment
//   ENOMEM, EAGAIN               not enough memory (EAGAIN: no process could be made)
//   anything else                access denied
DosError spawnFailure(int error) {
  switch (error) {
    case ENOENT:
    case ELOOP:
    case ENAMETOOLONG:
      return DosError::fileNotFound;
    case ENOTDIR:
      return DosError::pathNotFound;
    case ENOEXEC:
      return DosError::badFormat;
    case E2BIG:
      return DosError::badEnvironment;
    case ENOMEM:
    case EAGAIN:
      return DosError::notEnoughMemory;
    default:
      return DosError::accessDenied;
  }
}

// Ctrl+C and Ctrl+\ belong to the command while it runs; the program must outlive them.
// Ctrl+Z belongs to nobody when the program's process group is one of its own: stopped, the
// group would hold the terminal with no shell that knows it to continue it.
// Ctrl+C typed while a command runs is the command's; a SIGINT that someone sends to the
// program (kill -INT) ends it, the terminal put back and the command ended with it.
void onInterruptDuringCommand(int signal, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code != SI_KERNEL) {
    requestTermination(signal);
  }
}

class TerminalSignalsIgnored {
 public:
  TerminalSignalsIgnored() : suspendIgnored_(tookForeground()) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // No SA_RESTART: the wait for the command returns and acts on the request.
    struct sigaction interrupt {};
    interrupt.sa_sigaction = onInterruptDuringCommand;
    interrupt.sa_flags = SA_SIGINFO;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGINT, &interrupt, &savedInterrupt_);
    sigaction(SIGQUIT, &ignore, &savedQuit_);
    if (suspendIgnored_) {
      sigaction(SIGTSTP, &ignore, &savedSuspend_);
    }
  }
  TerminalSignalsIgnored(const TerminalSignalsIgnored&) = delete;
  TerminalSignalsIgnored& operator=(const TerminalSignalsIgnored&) = delete;
  ~TerminalSignalsIgnored() {
    sigaction(SIGINT, &savedInterrupt_, nullptr);
    sigaction(SIGQUIT, &savedQuit_, nullptr);
    if (suspendIgnored_) {
      sigaction(SIGTSTP, &savedSuspend_, nullptr);
    }
  }

  // Whether the command is to keep Ctrl+Z ignored too.
  [[nodiscard]] bool suspendIgnored() const { return suspendIgnored_; }

 private:
  bool suspendIgnored_;
  struct sigaction savedInterrupt_ {};
  struct sigaction savedQuit_ {};
  struct sigaction savedSuspend_ {};
};

class SpawnSettings {
 public:
  SpawnSettings(int sessionFd, bool suspendIgnored) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    // Duplicating a descriptor onto itself clears its close-on-exec flag in the child only.
    if (sessionFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions_, sessionFd, sessionFd);
    }
    // The child starts as from a fresh shell: default dispositions, nothing blocked.
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    if (suspendIgnored) {
      sigdelset(&all, SIGTSTP);  // an ignored signal stays ignored across exec
    }
    posix_spawnattr_setsigdefault(&attributes_, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }

  [[nodiscard]] const posix_spawn_file_actions_t* actions() const { return &actions_; }
  [[nodiscard]] const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

// The caller's entries without any channel of an earlier hand-over, and ours.
std::vector<std::string> childEnvironment(const std::vector<std::string>& environment,
                                          const SessionChannel& channel) {
  const std::string ownPrefix = std::string(sessionFdVariable) + "=";
  std::vector<std::string> entries;
  entries.reserve(environment.size() + 1);
  for (const std::string& entry : environment) {
    if (!entry.starts_with(ownPrefix)) {
      entries.push_back(entry);
    }
  }
  entries.push_back(channel.environmentEntry());
  return entries;
}

// The exit status a child gets when its loader cannot load it (a library missing, no handle
// left to open one).
constexpr int kCouldNotLoad = 127;

int waitFor(pid_t child) {
  int status = 0;
  // The exit status is the command's business; only its end matters here.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    if (terminationRequested() && !terminationDeferred()) {
      // The command is ended with the program, not left behind on the terminal.
      ::kill(child, SIGTERM);
      endIfTerminationRequested();
    }
  }
  return status;
}

// Returns whether the child reported back.
bool adoptReport(const SessionChannel& channel, DriveTable& drives) {
  const std::optional<std::string> report = channel.report();
  if (!report) {
    return false;
  }
  const std::optional<DriveTable> reported = DriveTable::parse(*report);
  if (reported) {
    drives.adoptPositions(*reported);
  }
  return true;
}

// An argument ends at its first NUL: a tail holding one would run a shorter command than the
// one given.
bool anyWordHoldsNul(const std::vector<std::string>& words) {
  return std::any_of(words.begin(), words.end(),
                     [](const std::string& word) { return word.find('\0') != std::string::npos; });
}

// What the ended child's wait status says: its return code, whether our interpreter was
// stopped, or that it never ran.
DosStatus endedAs(int status, bool reported, const std::string& hostPath, std::uint8_t& returnCode,
                  bool* stopped) {
  // Our interpreter (or a copy of it) always reports: one that did not, and exited as a loader
  // does that cannot load it, never ran, which is a failed start and not a command that failed
  // inside it. Any other program's exit status is its own business, 127 included.
  if (!reported && WIFEXITED(status) && WEXITSTATUS(status) == kCouldNotLoad &&
      speaksSessionProtocol(hostPath)) {
    return {DosError::badFormat};
  }
  if (WIFEXITED(status)) {
    returnCode = static_cast<std::uint8_t>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    returnCode = static_cast<std::uint8_t>(128 + WTERMSIG(status));
    if (stopped != nullptr && !reported) {
      *stopped = speaksSessionProtocol(hostPath);
    }
  }
  return {};
}

// The program started with `tailWords` as its arguments, waited for.
DosStatus runWithArguments(const std::string& hostPath, const std::vector<std::string>& tailWords,
                           const std::vector<std::string>& environment, DriveTable& drives,
                           std::uint8_t& returnCode, bool* stopped) {
  returnCode = 0;
  if (stopped != nullptr) {
    *stopped = false;
  }
  if (anyWordHoldsNul(tailWords)) {
    return {DosError::invalidFunction};  // it runs nothing
  }
  auto channel = SessionChannel::create(drives.serialize());
  if (!channel.ok()) {
    return channel.status;
  }
  std::vector<std::string> arguments{hostPath};
  arguments.insert(arguments.end(), tailWords.begin(), tailWords.end());
  std::vector<std::string> entries = childEnvironment(environment, channel.value);
  std::vector<char*> argv = execVector(arguments);
  std::vector<char*> envp = execVector(entries);

  startDeathWatchForCommand();
  const TerminalSignalsIgnored ignored;
  const SpawnSettings settings(channel.value.fd(), ignored.suspendIgnored());
  pid_t child = -1;
  const int failure = ::posix_spawn(&child, hostPath.c_str(), settings.actions(),
                                    settings.attributes(), argv.data(), envp.data());
  if (failure != 0) {
    return {spawnFailure(failure)};
  }
  noteCommandStarted(child);
  const int status = waitFor(child);
  noteCommandEnded();
  const bool reported = adoptReport(channel.value, drives);
  // Its descriptor goes first: a program short of handles has none to spare for the check.
  channel.value = SessionChannel{};
  return endedAs(status, reported, hostPath, returnCode, stopped);
}

// The tail's words, as a DOS program's start-up code reads its tail.
std::vector<std::string> wordsOf(std::string_view tail) {
  std::vector<std::string> words;
  while (!tail.empty()) {
    const std::size_t start = tail.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
      break;
    }
    tail.remove_prefix(start);
    const std::size_t end = std::min(tail.find_first_of(" \t"), tail.size());
    words.emplace_back(tail.substr(0, end));
    tail.remove_prefix(end);
  }
  return words;
}

}  // namespace

DosStatus runProgram(const std::string& hostPath, std::string_view commandTail,
                     const std::vector<std::string>& environment, DriveTable& drives,
                     bool* stopped) {
  std::vector<std::string> arguments;
  if (!commandTail.empty()) {
    arguments.emplace_back(commandTail);
  }
  std::uint8_t ignored = 0;
  return runWithArguments(hostPath, arguments, environment, drives, ignored, stopped);
}

DosStatus runCommandProgram(const std::string& hostPath, std::string_view commandTail,
                            const std::vector<std::string>& environment, DriveTable& drives,
                            std::uint8_t& returnCode) {
  return runWithArguments(hostPath, wordsOf(commandTail), environment, drives, returnCode, nullptr);
}

}  // namespace host
