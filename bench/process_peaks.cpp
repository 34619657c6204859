/*
 * Runs a program under ptrace and records the peak memory of the processes it starts while each is
 * held at its exit stop. The child asks to be traced and stops itself before its exec; the parent
 * waits for that stop, sets the trace options and only then lets it go. One wait loop then handles
 * the stops and ends of the whole tree, reading /proc for a process before resuming it.
 */
#include "process_peaks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host/process/exec_arguments.h"
#include "support/child_process.h"

namespace bench {
namespace {

std::string readProcFile(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string commandLineOf(pid_t pid) {
  std::string text = readProcFile(pid, "cmdline");
  for (char& c : text) {
    if (c == '\0') {
      c = ' ';
    }
  }
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  // A process forked without exec (the program's watcher) is told apart by the name it took.
  std::string name = readProcFile(pid, "comm");
  if (!name.empty() && name.back() == '\n') {
    name.pop_back();
  }
  // The kernel cuts this name to 15 characters, so a substring search still matches a longer
  // program name.
  if (!name.empty() && text.find(name) == std::string::npos) {
    text += " (" + name + ")";
  }
  return text;
}

long peakResidentKiB(pid_t pid) {
  std::istringstream status(readProcFile(pid, "status"));
  std::string line;
  while (std::getline(status, line)) {
    // The number starts after the six characters of the label; strtol skips the blanks and stops
    // at the unit.
    if (line.starts_with("VmHWM:")) {
      return std::strtol(line.c_str() + 6, nullptr, 10);
    }
  }
  return -1;
}

// The child, stopped before its exec for the tracer to take it.
pid_t startTraced(const std::string& program, const std::filesystem::path& directory) {
  std::vector<std::string> arguments{program};
  std::vector<std::string> environment = testing_support::environmentWithoutSettings();
  auto argv = host::execVector(arguments);
  auto envp = host::execVector(environment);
  const pid_t child = ::fork();
  if (child != 0) {
    return child;
  }
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
  ::setsid();
  // A failure here exits before the stop, so the caller's first wait sees an exit and returns an
  // empty list.
  if (::chdir(directory.c_str()) != 0) {
    ::_exit(127);
  }
  ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  ::raise(SIGSTOP);
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// Lets every traced process go on until the last has ended, noting each one's peak on its
// way out.
std::vector<ProcessPeak> followToEnd() {
  std::vector<ProcessPeak> peaks;
  // Counts the first child, already waiting; fork, vfork and clone events add one, an exit or a
  // fatal signal takes one away.
  int running = 1;
  while (running > 0) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, __WALL);
    if (pid < 0) {
      break;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      --running;
      continue;
    }
    if (!WIFSTOPPED(status)) {
      continue;
    }
    // A ptrace event sits above the usual 16 status bits: 0x6057f gives 6, PTRACE_EVENT_EXIT,
    // while a plain signal stop gives 0.
    const int event = status >> 16;
    // Zero resumes without a signal. Passing on the SIGSTOP that begins a new tracee would stop it
    // again.
    int deliver = 0;
    if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK || event == PTRACE_EVENT_CLONE) {
      ++running;
    } else if (event == PTRACE_EVENT_EXIT) {
      peaks.push_back({commandLineOf(pid), peakResidentKiB(pid)});
    } else if (event == 0 && WSTOPSIG(status) != SIGSTOP && WSTOPSIG(status) != SIGTRAP) {
      deliver = WSTOPSIG(status);  // a signal on its way to the process
    }
    ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  return peaks;
}

}  // namespace

std::vector<ProcessPeak> followProcesses(const std::string& program,
                                         const std::filesystem::path& directory) {
  const pid_t child = startTraced(program, directory);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    return {};
  }
  // Set while the child is stopped, so its first fork is already followed; new tracees inherit the
  // options.
  const long options = PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE |
                       PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(options));
  ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
  return followToEnd();
}

}  // namespace bench
