// The print path: the banner on the screen in memory and on a terminal, long lines that
// wrap and scroll, and printed lines going to a redirected standard output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/dos/dos.h"
#include "host/terminal/posix/video_terminal.h"
#include "host/terminal/video_memory.h"
#include "rt/console.h"
#include "run/packet_run.h"

namespace {

// Standard output as a sink that keeps only a count; every other service is a stub.
class SinkDos : public host::Dos {
 public:
  // Total over all write() calls; BM_RedirectedPrintLine reports it as its bytes processed.
  std::size_t bytesWritten = 0;

  host::DosVersion version() override { return {5, 0}; }
  std::uint16_t extendedError() override { return 0; }
  const std::vector<std::string>& environment() override { return environment_; }
  // Opening and creating always fail, so no caller gets a handle from this stub.
  host::DosResult<host::Handle> open(std::string_view, host::Access) override {
    return fail<host::Handle>();
  }
  host::DosResult<host::Handle> create(std::string_view, std::uint8_t) override {
    return fail<host::Handle>();
  }
  host::DosResult<std::uint16_t> read(host::Handle, std::span<std::uint8_t>) override {
    return fail<std::uint16_t>();
  }
  // Claims the whole span as written, so the caller sees no short write. The count is 16 bits
  // wide, which holds for spans of up to 65535 bytes.
  host::DosResult<std::uint16_t> write(host::Handle, std::span<const std::uint8_t> from) override {
    bytesWritten += from.size();
    // Makes the text count as used, so the compiler cannot drop the work of preparing it.
    benchmark::DoNotOptimize(from.data());
    return {static_cast<std::uint16_t>(from.size()), {}};
  }
  host::DosStatus close(host::Handle) override { return {}; }
  host::DosStatus remove(std::string_view) override { return {}; }
  host::DosStatus rename(std::string_view, std::string_view) override { return {}; }
  host::DosResult<std::uint8_t> attributes(std::string_view) override {
    return fail<std::uint8_t>();
  }
  host::DosStatus makeDirectory(std::string_view) override { return {}; }
  host::DosStatus removeDirectory(std::string_view) override { return {}; }
  host::DosResult<host::FindEntry> findFirst(std::string_view, std::uint8_t,
                                             host::FindState&) override {
    return fail<host::FindEntry>();
  }
  host::DosResult<host::FindEntry> findNext(host::FindState&) override {
    return fail<host::FindEntry>();
  }
  std::uint8_t currentDrive() override { return 2; }
  host::DosStatus selectDrive(std::uint8_t) override { return {}; }
  host::DosResult<std::string> currentDirectory(std::uint8_t) override { return {}; }
  host::DosStatus changeDirectory(std::string_view) override { return {}; }
  host::DosResult<std::uint64_t> freeSpace(std::uint8_t) override { return {0, {}}; }
  host::DosStatus execute(std::string_view, std::string_view) override { return {}; }
  host::DosResult<std::uint16_t> deviceInformation(host::Handle) override { return {}; }
  bool breakChecking() override { return false; }
  void setBreakChecking(bool) override {}
  void directConsoleOutput(std::string_view) override {}
  void flushKeyboard() override {}
  std::uint8_t flushAndReadKey() override { return 0; }

 private:
  // A member, because environment() returns a reference that has to outlive the call. It stays
  // empty.
  std::vector<std::string> environment_;

  // One failure for every result type: a default value of T together with "file not found".
  template <typename T>
  static host::DosResult<T> fail() {
    return {T{}, {host::DosError::fileNotFound}};
  }
};

// Clearing first gives each pass the same starting screen, so repeated banners do not pile up and
// scroll. Both lines are placed explicitly, since printing the title moves the cursor.
void drawBanner(rt::Console& console) {
  console.clearScreen();
  console.placeCursor(1, 15);
  console.printLine(run::kTitle);
  console.placeCursor(2, 25);
  console.printLine(run::kMakersNotice);
}

void BM_BannerInMemory(benchmark::State& state) {
  host::MemoryVideo video;
  SinkDos dos;
  // With false the console is not redirected: the text goes to the screen in memory, not to the
  // sink.
  rt::Console console(video, dos, false);
  for (auto _ : state) {
    drawBanner(console);
    // Reads the cell where the title starts, so that the drawing has a visible use and is not
    // optimised away.
    benchmark::DoNotOptimize(video.cell(1, 15));
  }
}
BENCHMARK(BM_BannerInMemory);

// Lines of a full row and a half: every one wraps, and from row 24 on every one scrolls.
void BM_LongLinesScrollingInMemory(benchmark::State& state) {
  host::MemoryVideo video;
  SinkDos dos;
  rt::Console console(video, dos, false);
  // 120 characters fill one row of 80 and 40 cells of the next, so each print takes two rows.
  const std::string line(120, 'x');
  for (auto _ : state) {
    console.printLine(line);
  }
  // Counts the 120 characters handed in per pass, without anything the console adds.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_LongLinesScrollingInMemory);

void BM_RedirectedPrintLine(benchmark::State& state) {
  host::MemoryVideo video;
  SinkDos dos;
  // True sends the printed lines to SinkDos::write().
  rt::Console console(video, dos, true);
  for (auto _ : state) {
    console.printLine(run::kTitle);
  }
  // Taken from the sink and not from the title's length, so whatever the console adds to a line is
  // counted too.
  state.SetBytesProcessed(static_cast<std::int64_t>(dos.bytesWritten));
}
BENCHMARK(BM_RedirectedPrintLine);

// What a run costs on a terminal from opening the screen to putting the cursor back: the
// terminfo entry is read, the banner drawn and the cursor shown, into /dev/null.
void BM_TerminalOpenBannerEnd(benchmark::State& state) {
  ::setenv("TERM", "xterm", 0);
  const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  SinkDos dos;
  for (auto _ : state) {
    // Opened inside the loop on purpose: reading the terminfo entry is part of the measured cost.
    // The console is declared after the screen it draws on, so it is destroyed first in each pass.
    auto video = host::TerminalVideo::open(sink);
    // A TERM already set by the caller is kept, xterm being only the fallback, so the outcome
    // depends on the terminfo entries installed.
    if (!video) {
      state.SkipWithError("no terminfo entry for TERM");
      // Google Benchmark needs the loop to be left after SkipWithError; breaking out still reaches
      // the close below.
      break;
    }
    rt::Console console(*video, dos, false);
    drawBanner(console);
    console.restoreCursor();
  }
  ::close(sink);
}
BENCHMARK(BM_TerminalOpenBannerEnd)->Unit(benchmark::kMicrosecond);

// Opens the terminal once, before the timed loop, so only drawing the banner is measured. Set
// against BM_TerminalOpenBannerEnd, this shows what opening and restoring add.
void BM_TerminalBanner(benchmark::State& state) {
  ::setenv("TERM", "xterm", 0);
  const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto video = host::TerminalVideo::open(sink);
  if (!video) {
    state.SkipWithError("no terminfo entry for TERM");
    ::close(sink);
    return;
  }
  SinkDos dos;
  rt::Console console(*video, dos, false);
  for (auto _ : state) {
    drawBanner(console);
  }
  // The screen goes before its descriptor is closed, so anything written while it is being
  // destroyed still has an open sink.
  video.reset();
  ::close(sink);
}
BENCHMARK(BM_TerminalBanner)->Unit(benchmark::kMicrosecond);

}  // namespace
