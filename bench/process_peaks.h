#pragma once
// The processes a run starts and the peak memory of each, found by following the run with
// ptrace: every process is stopped on its way out, while its memory is still there to ask
// about.
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct ProcessPeak {
  std::string command;  // its command line, arguments joined by blanks
  long peakKiB = 0;     // VmHWM: the largest resident set the process had
};

// Starts `program` in `directory` in a session of its own, standard input and output on
// /dev/null, the tests' environment without settings, and follows it and every process it
// starts to their ends. Empty when the program could not be followed.
std::vector<ProcessPeak> followProcesses(const std::string& program,
                                         const std::filesystem::path& directory);

}  // namespace bench
