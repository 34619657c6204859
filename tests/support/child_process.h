#pragma once
// Runs a program as a user would start it from a shell: its own arguments, environment and
// working directory, some text typed on standard input, and what it prints collected.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct ChildRun {
  std::vector<std::string> arguments;  // argv, argv[0] first
  std::vector<std::string> environment;
  std::filesystem::path directory;
  std::string input;  // written to standard input, which is then closed
  // Called once the child has printed text containing `untilOutput` (never when empty).
  std::string untilOutput;
  std::function<void(int pid)> onOutput;
  std::chrono::seconds timeout{30};  // the child is killed after this long
};

struct ChildResult {
  std::string output;  // standard output and standard error together
  int exitCode = -1;   // -1 when ended by a signal
  int signal = 0;
  bool timedOut = false;
};

ChildResult runChild(const ChildRun& run);

// This process's environment without the program's own settings (BRIXSEL_*, COMSPEC), so
// that a test's run sees the defaults a user gets.
std::vector<std::string> environmentWithoutSettings();

// Reads what a child prints on `from` until it closes it, calling `afterEachRead` after every
// piece; when the time is up first, the child is killed and false is returned.
bool collectOutput(int from, int pid, std::chrono::seconds timeout, std::string& output,
                   const std::function<void()>& afterEachRead = {});

struct ExitOf {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
};

// Waits for a child started by the test and tells how it ended.
ExitOf waitForExit(int pid);

}  // namespace testing_support
