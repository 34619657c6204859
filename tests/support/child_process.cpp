/*
 * Starts a program with its standard streams on pipes, feeds it the input text, gathers its output
 * under a deadline and reaps it. runChild writes the input before it reads any output, then passes
 * the read end to collectOutput and calls waitForExit last. collectOutput kills a child that
 * overruns its time but does not reap it, so waitForExit has to follow in either case.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

#include "host/process/exec_arguments.h"

extern char** environ;

namespace testing_support {
namespace {

// Both ends are close-on-exec, so the child keeps only the copies made on 0, 1 and 2. A stray
// write end left in the child would keep its standard input from ever reaching end of file.
void makePipe(int (&ends)[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
}

}  // namespace

ChildResult runChild(const ChildRun& run) {
  int input[2];
  int output[2];
  makePipe(input);
  makePipe(output);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, output[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, run.directory.c_str());
  std::vector<std::string> arguments = run.arguments;
  std::vector<std::string> environment = run.environment;
  auto argv = host::execVector(arguments);
  auto envp = host::execVector(environment);
  pid_t pid = -1;
  const int failure = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  if (failure != 0) {
    ::close(input[1]);
    ::close(output[0]);
    throw std::runtime_error("cannot start " + run.arguments.front());
  }
  // Small inputs fit the pipe; the interpreter reads them while we collect its output.
  signal(SIGPIPE, SIG_IGN);
  std::string_view pending = run.input;
  while (!pending.empty()) {
    const ssize_t written = ::write(input[1], pending.data(), pending.size());
    // With SIGPIPE ignored, a child that has closed its input makes the write fail instead of
    // killing the test; the rest of the input is then dropped.
    if (written <= 0) {
      break;
    }
    pending.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(input[1]);

  ChildResult result;
  bool notified = false;
  result.timedOut = !collectOutput(output[0], pid, run.timeout, result.output, [&] {
    // The search covers all output so far, so text split over two reads is still found, and the
    // flag limits onOutput to one call.
    if (!notified && !run.untilOutput.empty() &&
        result.output.find(run.untilOutput) != std::string::npos) {
      notified = true;
      run.onOutput(pid);
    }
  });
  ::close(output[0]);
  const ExitOf ended = waitForExit(pid);
  result.exitCode = ended.exitCode;
  result.signal = ended.signal;
  return result;
}

std::vector<std::string> environmentWithoutSettings() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (!text.starts_with("BRIXSEL_") && !text.starts_with("COMSPEC=")) {
      entries.emplace_back(text);
    }
  }
  return entries;
}

bool collectOutput(int from, int pid, std::chrono::seconds timeout, std::string& output,
                   const std::function<void()>& afterEachRead) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than one millisecond left counts as expired.
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      return false;
    }
    pollfd ready{from, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the deadline check above decides
    // whether to give up.
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    std::array<char, 4096> chunk{};
    const ssize_t got = ::read(from, chunk.data(), chunk.size());
    // Zero means that the last copy of the write end is closed, which may be one that a grandchild
    // inherited.
    if (got <= 0) {
      return true;
    }
    output.append(chunk.data(), static_cast<std::size_t>(got));
    if (afterEachRead) {
      afterEachRead();
    }
  }
}

ExitOf waitForExit(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ExitOf ended;
  // Exit code 3 gives {3, 0}; a child killed at the deadline gives {-1, SIGKILL}.
  if (WIFEXITED(status)) {
    ended.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    ended.signal = WTERMSIG(status);
  }
  return ended;
}

}  // namespace testing_support
