// Opening a file by a bare DOS name in a directory of 10 and of 100,000 files: a name found by
// its exact spelling, a mixed-case name (from the index in a small directory, by its spellings
// in a large one), the first such lookup of a process, a name that is not there, and the
// first wildcard search of a process, which has to read the whole directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "host/dos/posix/dos_posix.h"

namespace {

namespace fs = std::filesystem;

// One directory per size, made once and removed at exit.
class PacketDirectories {
 public:
  ~PacketDirectories() {
    for (const auto& [count, path] : made_) {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  }

  const std::string& withFiles(int count) {
    auto found = made_.find(count);
    if (found != made_.end()) {
      return found->second;
    }
    std::string pattern = (fs::temp_directory_path() / "brixsel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    touch(pattern + "/ftp.ext");
    touch(pattern + "/uABC.041");
    for (int i = 2; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "u%07d", i);
      touch(pattern + '/' + name);
    }
    // An old directory time: no index of it is racy, as in a packet directory at rest.
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    utimensat(AT_FDCWD, pattern.c_str(), old, 0);
    return made_.emplace(count, pattern).first->second;
  }

 private:
  static void touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      std::abort();
    }
    ::close(fd);
  }

  std::map<int, std::string> made_;
};

PacketDirectories directories;

host::DriveTable drivesOver(const std::string& directory) {
  return host::DriveTable::fromEnvironment({}, directory, "");
}

void openAndClose(host::DosPosix& dos, std::string_view name, benchmark::State& state) {
  const auto handle = dos.open(name, host::Access::read);
  if (!handle.ok()) {
    state.SkipWithError("open failed");
    return;
  }
  (void)dos.close(handle.value);  // only the lookup is measured
}

void BM_OpenByExactSpelling(benchmark::State& state) {
  host::DosPosix dos(drivesOver(directories.withFiles(static_cast<int>(state.range(0)))));
  for (auto _ : state) {
    openAndClose(dos, "FTP.EXT", state);
  }
  state.counters["scans"] = static_cast<double>(dos.directoryScans());
}
BENCHMARK(BM_OpenByExactSpelling)->Arg(10)->Arg(100'000);

void BM_OpenMixedCaseName(benchmark::State& state) {
  host::DosPosix dos(drivesOver(directories.withFiles(static_cast<int>(state.range(0)))));
  for (auto _ : state) {
    openAndClose(dos, "UABC.041", state);
  }
  state.counters["scans"] = static_cast<double>(dos.directoryScans());
}
BENCHMARK(BM_OpenMixedCaseName)->Arg(10)->Arg(100'000);

// A name of 4 letters has 16 spellings, one of 9 letters (FTPEXT.OLD) 512.
void openAbsent(benchmark::State& state, std::string_view name) {
  host::DosPosix dos(drivesOver(directories.withFiles(static_cast<int>(state.range(0)))));
  for (auto _ : state) {
    if (dos.open(name, host::Access::read).status.error != host::DosError::fileNotFound) {
      state.SkipWithError("found what is not there");
    }
  }
  state.counters["scans"] = static_cast<double>(dos.directoryScans());
}

void BM_OpenAbsentName(benchmark::State& state) { openAbsent(state, "UABC.042"); }
BENCHMARK(BM_OpenAbsentName)->Arg(10)->Arg(100'000);

void BM_OpenAbsentLongName(benchmark::State& state) { openAbsent(state, "FTPEXT.OLD"); }
BENCHMARK(BM_OpenAbsentLongName)->Arg(10)->Arg(100'000);

// A fresh process's first mixed-case lookup: the directory is read whole once.
void BM_FirstMixedCaseOpenOfAProcess(benchmark::State& state) {
  const std::string& directory = directories.withFiles(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    host::DosPosix dos(drivesOver(directory));
    openAndClose(dos, "UABC.041", state);
  }
}
BENCHMARK(BM_FirstMixedCaseOpenOfAProcess)->Arg(10)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_FirstWildcardFindOfAProcess(benchmark::State& state) {
  const std::string& directory = directories.withFiles(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    host::DosPosix dos(drivesOver(directory));
    host::FindState find;
    if (!dos.findFirst("UABC.0??", 0, find).ok()) {
      state.SkipWithError("nothing found");
    }
  }
}
BENCHMARK(BM_FirstWildcardFindOfAProcess)->Arg(10)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
