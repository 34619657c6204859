// Whole runs of the built program as a user starts it: no terminal, standard output to
// /dev/null, a packet tree as the run found it. Measured against the same job done by a POSIX
// shell script with mv and cp (shell_equivalent.sh), against the floor of one process start
// (sh -c 'exec /bin/true', started and waited for the same way), and against the same run with
// its commands given to a copy of the interpreter as processes of their own; then runs among
// 10, 1,000 and 100,000 other files; then the peak memory of every process of a run. Ends with
// a table of the medians and their ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/process/exec_arguments.h"
#include "process_peaks.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::ProcessPeak;

constexpr const char* kCounter = "041\r\n";
constexpr const char* kNextCounter = "042\r\n";
constexpr int kOtherFileCounts[] = {10, 1000, 100000};

fs::path buildDirectory() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }
fs::path programPath() { return buildDirectory() / "brixsel"; }
fs::path scriptPath() { return fs::path(__FILE__).parent_path() / "shell_equivalent.sh"; }

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// C:\brixsel.cfg naming C:, \PKT and the packet ABC; PKT holds uABC, ftp.ext (041) and
// `others` more files: nine in ten numbered packets of other identifiers, the rest names of
// every kind.
class PacketTree {
 public:
  explicit PacketTree(int others) {
    std::string pattern = (fs::temp_directory_path() / "brixsel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    root_ = pattern;
    fs::create_directory(root_ / "PKT");
    writeFile(root_ / "brixsel.cfg", "C:\r\n\\PKT\r\nABC\r\n");
    for (int index = 0; index < others; ++index) {
      char name[32];
      if (index % 10 == 9) {
        std::snprintf(name, sizeof name, "notes-%d.text", index);
      } else {
        std::snprintf(name, sizeof name, "uP%04d.%03d", index / 1000, index % 1000);
      }
      writeFile(root_ / "PKT" / name, "packet\r\n");
    }
    reset();
  }
  PacketTree(const PacketTree&) = delete;
  PacketTree& operator=(const PacketTree&) = delete;
  ~PacketTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& root() const { return root_; }

  // Back to the state before a run, as a fresh copy would be.
  void reset() const {
    const fs::path packets = root_ / "PKT";
    std::error_code ignored;
    if (fs::exists(packets / "uABC.041")) {
      fs::rename(packets / "uABC.041", packets / "uABC");
    } else {
      writeFile(packets / "uABC", "packet\r\n");
    }
    writeFile(packets / "ftp.ext", kCounter);
    fs::remove(packets / "ftpext.old", ignored);
  }

  // What every run measured must have done.
  bool advanced() const {
    const fs::path packets = root_ / "PKT";
    return fs::exists(packets / "uABC.041") && !fs::exists(packets / "uABC") &&
           readFile(packets / "ftp.ext") == kNextCounter &&
           readFile(packets / "ftpext.old") == kCounter;
  }

 private:
  fs::path root_;
};

// The peak memory of a whole run before its commands were carried out inside the program
// (KiB, the largest process of a run, measured by this benchmark on the same machine).
constexpr long kPeakBefore = 2936;

// Starts a program in `directory` in a session of its own (no controlling terminal), with
// standard input and output on /dev/null, and waits for it. Returns its wait status.
int runToEnd(std::vector<std::string> arguments, const fs::path& directory,
             std::vector<std::string>* environmentGiven = nullptr) {
  static std::vector<std::string> plain = testing_support::environmentWithoutSettings();
  static std::vector<char*> plainEnvp = host::execVector(plain);
  std::vector<char*> givenEnvp;
  if (environmentGiven != nullptr) {
    givenEnvp = host::execVector(*environmentGiven);
  }
  char** envp = environmentGiven != nullptr ? givenEnvp.data() : plainEnvp.data();
  auto argv = host::execVector(arguments);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = -1;
  const int failure = ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    return -1;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

bool exitedWell(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// One timed start of `arguments` per iteration on a tree put back before each.
void timeRuns(benchmark::State& state, const PacketTree& tree,
              const std::vector<std::string>& arguments,
              std::vector<std::string>* environment = nullptr) {
  for (auto _ : state) {
    tree.reset();
    const auto start = Clock::now();
    const int status = runToEnd(arguments, tree.root(), environment);
    const std::chrono::duration<double> spent = Clock::now() - start;
    state.SetIterationTime(spent.count());
    if (!exitedWell(status) || !tree.advanced()) {
      state.SkipWithError("the run did not do its job");
      return;
    }
  }
}

// Every process of a run, with its peak memory; empty when the run did not do its job.
std::vector<ProcessPeak> followRun(const PacketTree& tree) {
  tree.reset();
  std::vector<ProcessPeak> peaks = bench::followProcesses(programPath().string(), tree.root());
  if (!tree.advanced()) {
    peaks.clear();
  }
  return peaks;
}

// A copy of the interpreter on a drive of its own, D:, which COMSPEC names: the program then
// starts it as a process for every command, as it does for any interpreter but the bundled one.
class ExternalInterpreter {
 public:
  explicit ExternalInterpreter(const PacketTree& tree) {
    std::string pattern = (fs::temp_directory_path() / "brixsel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    drive_ = pattern;
    fs::copy_file(buildDirectory() / "brixcmd", drive_ / "brixcmd.com");
    environment = testing_support::environmentWithoutSettings();
    environment.push_back("BRIXSEL_DRIVE_C=" + tree.root().string());
    environment.push_back("BRIXSEL_DRIVE_D=" + drive_.string());
    environment.emplace_back("COMSPEC=D:\\BRIXCMD.COM");
  }
  ExternalInterpreter(const ExternalInterpreter&) = delete;
  ExternalInterpreter& operator=(const ExternalInterpreter&) = delete;
  ~ExternalInterpreter() {
    std::error_code ignored;
    fs::remove_all(drive_, ignored);
  }

  std::vector<std::string> environment;

 private:
  fs::path drive_;
};

// Keeps the median of every benchmark while the console shows the usual report.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
          !run.error_occurred) {
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }

  std::map<std::string, double> medians;  // milliseconds
};

void registerTimed(const std::string& name, std::function<void(benchmark::State&)> body) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(body))
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.5)
      ->Repetitions(9)
      ->ReportAggregatesOnly(true);
}

double medianOf(const MedianReporter& reporter, const std::string& name) {
  const auto found = reporter.medians.find(name);
  return found == reporter.medians.end() ? 0 : found->second;
}

void printVerdict(double value, double target, bool atMost) {
  std::printf("   target %s %.2f: %s\n", atMost ? "<=" : "<", target,
              value <= target ? "met" : "MISSED");
}

void registerRuns(const PacketTree& ordinary, ExternalInterpreter& external,
                  std::vector<std::unique_ptr<PacketTree>>& crowded) {
  registerTimed("run/brixsel", [&](benchmark::State& state) {
    timeRuns(state, ordinary, {programPath().string()});
  });
  registerTimed("run/shell script", [&](benchmark::State& state) {
    timeRuns(state, ordinary, {"/bin/sh", scriptPath().string()});
  });
  // The floor: one process start and wait, as the shell starts a program.
  registerTimed("run/floor", [&](benchmark::State& state) {
    for (auto _ : state) {
      const auto start = Clock::now();
      if (!exitedWell(runToEnd({"/bin/sh", "-c", "exec /bin/true"}, ordinary.root()))) {
        state.SkipWithError("sh -c 'exec /bin/true' failed");
        return;
      }
      const std::chrono::duration<double> spent = Clock::now() - start;
      state.SetIterationTime(spent.count());
    }
  });
  registerTimed("run/interpreter as processes", [&](benchmark::State& state) {
    timeRuns(state, ordinary, {programPath().string()}, &external.environment);
  });
  for (const int others : kOtherFileCounts) {
    crowded.push_back(std::make_unique<PacketTree>(others));
    const PacketTree& tree = *crowded.back();
    registerTimed("among/" + std::to_string(others), [&tree](benchmark::State& state) {
      timeRuns(state, tree, {programPath().string()});
    });
  }
}

void printWholeRuns(const MedianReporter& reporter) {
  const double ours = medianOf(reporter, "run/brixsel");
  const double script = medianOf(reporter, "run/shell script");
  const double floor = medianOf(reporter, "run/floor");
  const double processesRun = medianOf(reporter, "run/interpreter as processes");
  std::printf("\nWhole runs, median of 9 repetitions, milliseconds\n");
  std::printf("  %-44s %8.2f\n", "brixsel (commands carried out inside)", ours);
  std::printf("  %-44s %8.2f   ours/script %5.2f", "shell script (sh, mv, cp)", script,
              ours / script);
  printVerdict(ours / script, 0.25, true);
  std::printf("  %-44s %8.2f   ours/floor  %5.2f", "floor: sh -c 'exec /bin/true'", floor,
              ours / floor);
  printVerdict(ours / floor, 3, true);
  std::printf("  %-44s %8.2f   inside/this %5.2f\n", "commands run by a copy as processes",
              processesRun, ours / processesRun);
}

void printRunsAmongFiles(const MedianReporter& reporter) {
  std::printf("\nA run among other files in the working directory, milliseconds\n");
  const double among10 = medianOf(reporter, "among/10");
  for (const int others : kOtherFileCounts) {
    const double spent = medianOf(reporter, "among/" + std::to_string(others));
    const std::string label = std::to_string(others) + " other files";
    std::printf("  %-44s %8.2f   /10 files   %5.2f", label.c_str(), spent, spent / among10);
    if (others == kOtherFileCounts[std::size(kOtherFileCounts) - 1]) {
      printVerdict(spent / among10, 3, true);
    } else {
      std::printf("\n");
    }
  }
}

void printPeaks(const std::vector<ProcessPeak>& peaks) {
  std::printf("\nPeak memory (resident, at each process's end) of one run, KiB\n");
  long largest = 0;
  for (const ProcessPeak& peak : peaks) {
    std::string shown = peak.command;
    const std::string prefix = buildDirectory().string() + "/";
    if (shown.starts_with(prefix)) {
      shown.erase(0, prefix.size());
    }
    std::printf("  %-44s %8ld\n", shown.c_str(), peak.peakKiB);
    largest = std::max(largest, peak.peakKiB);
  }
  std::printf("  %-44s %8ld", "largest", largest);
  std::printf("   target <= %ld (the run as processes): %s\n", kPeakBefore,
              largest <= kPeakBefore ? "met" : "MISSED");
  const int processes = static_cast<int>(peaks.size());
  std::printf("  (%d process%s in a run)\n", processes, processes == 1 ? "" : "es");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const PacketTree ordinary(0);

  // Every process of a run, with its peak memory.
  const std::vector<ProcessPeak> peaks = followRun(ordinary);
  if (peaks.empty()) {
    std::fprintf(stderr, "a followed run of %s did not do its job\n", programPath().c_str());
    return 1;
  }
  ExternalInterpreter external(ordinary);
  std::vector<std::unique_ptr<PacketTree>> crowded;
  registerRuns(ordinary, external, crowded);

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  printWholeRuns(reporter);
  printRunsAmongFiles(reporter);
  printPeaks(peaks);
  return 0;
}
