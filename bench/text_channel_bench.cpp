// Line traffic through a channel on real files: writing and reading back short lines and
// long ones, in whole 512-byte transfers.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "host/dos/posix/dos_posix.h"
#include "rt/text_channel.h"

namespace {

// A private temporary directory that serves as drive C: for one benchmark and is deleted with
// everything in it when it goes out of scope.
class ScratchDrive {
 public:
  ScratchDrive() {
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable string; path_ takes
    // the finished name after the call succeeds.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brixsel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;
  ~ScratchDrive() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] host::DriveTable drives() const {
    return host::DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + path_.string()}, path_.string(),
                                             "");
  }

 private:
  std::filesystem::path path_;
};

void writeAndReadLines(benchmark::State& state) {
  // Declared first so that it is destroyed last: the directory goes away after channels and dos,
  // which work on a file inside it.
  const ScratchDrive drive;
  host::DosPosix dos(drive.drives());
  rt::TextChannel channels(dos);
  const auto lines = static_cast<int>(state.range(0));
  const std::string text(static_cast<std::size_t>(state.range(1)), 'x');
  std::string line;
  for (auto _ : state) {
    channels.openChannel("lines.txt", 1, rt::defaultRecordLength, rt::channel_mode::write);
    for (int i = 0; i < lines; ++i) {
      channels.writeLine(1, text);
    }
    channels.closeChannels({1});
    channels.openChannel("lines.txt", 1, rt::defaultRecordLength, rt::channel_mode::read);
    for (int i = 0; i < lines; ++i) {
      channels.readLine(1, line);
    }
    channels.closeChannels({1});
    benchmark::DoNotOptimize(line.data());
  }
  // Each line counts its text plus two bytes of line ending, once written and once read: 10,000
  // lines of 3 characters make 10000 * (3 + 2) * 2 = 100,000 bytes per iteration.
  state.SetBytesProcessed(state.iterations() * lines * static_cast<std::int64_t>(text.size() + 2) *
                          2);
}
BENCHMARK(writeAndReadLines)->Args({10000, 3})->Args({1000, 80})->Args({10, 32000});

}  // namespace
