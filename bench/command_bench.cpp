// What one command costs: runCommand("cd \") carried out inside the program by the bundled
// interpreter, and through a copy of it as a process of its own (spawn, hand the drive state
// over and back, wait), against the bare spawn and wait of /bin/true.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app/in_process_interpreter.h"
#include "host/dos/drive_table.h"
#include "host/dos/posix/dos_posix.h"
#include "host/process/program_exec.h"
#include "host/terminal/video_memory.h"
#include "rt/command_interpreter.h"
#include "rt/console.h"

extern char** environ;

namespace {

// The build tree's system drive: the benchmark lives in <build>/bench.
std::string systemDirectory() {
  const auto executable = std::filesystem::read_symlink("/proc/self/exe");
  return (executable.parent_path().parent_path() / "z").string();
}

void spawnTrue() {
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  pid_t child = -1;
  if (::posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0) {
    return;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

double secondsPerSpawn(int count) {
  const auto start = std::chrono::steady_clock::now();
  for (int index = 0; index < count; ++index) {
    spawnTrue();
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / count;
}

class Drives {
 public:
  Drives() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brixsel-bench-XXXXXX");
    root_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directory(root_ / "PKT");
    ::unsetenv("COMSPEC");
    dos_.emplace(host::DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + root_.string()},
                                                   (root_ / "PKT").string(), systemDirectory()));
    dos_->startProgramsWith(host::hostPrograms());
  }
  Drives(const Drives&) = delete;
  Drives& operator=(const Drives&) = delete;
  ~Drives() {
    ::unsetenv("COMSPEC");
    dos_.reset();
    std::filesystem::remove_all(root_);
  }

  host::DosPosix& dos() { return *dos_; }

  // COMSPEC names a copy of the interpreter on C:.
  void copyInterpreter() {
    std::filesystem::copy_file(systemDirectory() + "/command.com", root_ / "brixcmd.com");
    ::setenv("COMSPEC", "C:\\BRIXCMD.COM", 1);
  }

 private:
  std::filesystem::path root_;
  std::optional<host::DosPosix> dos_;
};

void BM_SpawnTrue(benchmark::State& state) {
  for (auto _ : state) {
    spawnTrue();
  }
}
BENCHMARK(BM_SpawnTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RunCommandCdRootInside(benchmark::State& state) {
  Drives drives;
  host::MemoryVideo video;
  rt::Console console(video, drives.dos(), /*redirected=*/false);
  rt::CommandInterpreter commands(drives.dos());
  app::InProcessInterpreter inside(drives.dos(), console);
  commands.setBuiltIn(&inside);
  for (auto _ : state) {
    commands.runCommand("cd \\");
  }
}
BENCHMARK(BM_RunCommandCdRootInside)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A copy of the interpreter outside the system drive is a program of its own.
void BM_RunCommandCdRoot(benchmark::State& state) {
  Drives drives;
  drives.copyInterpreter();
  rt::CommandInterpreter commands(drives.dos());
  const double spawn = secondsPerSpawn(200);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    commands.runCommand("cd \\");
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  const double perCommand = spent.count() / static_cast<double>(state.iterations());
  state.counters["spawn_us"] = spawn * 1e6;
  state.counters["ratio_to_spawn"] = perCommand / spawn;
}
BENCHMARK(BM_RunCommandCdRoot)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
