// What a batch file's variables cost as the environment grows: one 200-line batch file that
// reads and sets variables on every line, run by the interpreter with 2 and with 250
// variables in its environment. The two should cost about the same: a lookup must not walk
// the environment.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/dos/drive_table.h"
#include "host/dos/host_dos.h"
#include "host/process/program_exec.h"
#include "shell/interpreter.h"
#include "shell/shell_io.h"

namespace {

// A console that takes the text and answers nothing.
class QuietIo final : public shell::ShellIo {
 public:
  void write(std::string_view /*text*/) override {}
  shell::InputLine readLine() override { return {}; }
  [[nodiscard]] bool breakPending() const override { return false; }
  void clearBreak() override {}
  void showBreak() override {}
};

constexpr int kBatchLines = 200;

std::string batchFile() {
  std::string lines = "@echo off\r\n";
  for (int line = 1; line < kBatchLines; ++line) {
    switch (line % 4) {
      case 0:
        lines += "set count=%count%x\r\n";
        break;
      case 1:
        lines += "if %mode%==fast set last=%count%\r\n";
        break;
      case 2:
        lines += "set mode=%mode%\r\n";
        break;
      default:
        lines += "rem %last% %count% %mode%\r\n";
        break;
    }
  }
  return lines;
}

class BatchRun {
 public:
  explicit BatchRun(int variables) {
    std::string pattern = (std::filesystem::temp_directory_path() / "brixsel-bench-XXXXXX");
    root_ = ::mkdtemp(pattern.data());
    std::ofstream(root_ / "vars.bat", std::ios::binary) << batchFile();
    dos_ = host::openHostDos(host::DriveTable::fromEnvironment(
                                 {"BRIXSEL_DRIVE_C=" + root_.string()}, root_.string(), ""),
                             host::hostPrograms());
    interpreter_ = std::make_unique<shell::Interpreter>(*dos_, io_);
    // The environment starts as the host's: make it `variables` entries, whatever that was.
    interpreter_->runUserLine("set mode=fast");
    for (int index = 2; index < variables; ++index) {
      interpreter_->runUserLine("set variable_number_" + std::to_string(index) + "=value");
    }
  }
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;
  ~BatchRun() {
    interpreter_.reset();
    dos_.reset();
    std::filesystem::remove_all(root_);
  }

  void run() {
    interpreter_->runUserLine("set count=");
    interpreter_->runUserLine("vars");
  }

 private:
  std::filesystem::path root_;
  QuietIo io_;
  std::unique_ptr<host::HostDos> dos_;
  std::unique_ptr<shell::Interpreter> interpreter_;
};

void BM_BatchWithVariables(benchmark::State& state) {
  // Only the variables the benchmark sets: none of the host's.
  const std::string saved = ::getenv("PATH") != nullptr ? ::getenv("PATH") : "";
  ::clearenv();
  BatchRun batch(static_cast<int>(state.range(0)));
  ::setenv("PATH", saved.c_str(), 1);
  for (auto _ : state) {
    batch.run();
  }
  state.SetLabel(std::to_string(kBatchLines) + " lines");
}

BENCHMARK(BM_BatchWithVariables)->Arg(2)->Arg(250)->Unit(benchmark::kMicrosecond);

}  // namespace
