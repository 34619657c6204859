// The console's print path on a screen in memory of any size, by any sequence of clearScreen,
// placeCursor, printText, printLine, printNumberLine and commands that leave the screen's
// cursor anywhere: nothing crashes, placeCursor fails with 5 exactly when it is off the
// screen, the console's cursor stays within rows 1 to H-1 (row H only where it was placed) and
// columns 1 to W+1, and the screen's own cursor always stands on the screen.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/terminal/video_memory.h"
#include "rt/console.h"
#include "rt/run_error.h"
#include "support/fake_dos.h"

namespace {

constexpr std::size_t kLongestText = 300;

void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

enum class Operation : std::uint8_t {
  clearScreen,
  placeCursor,
  printText,
  printLine,
  printNumberLine,
  command,
  followDirectLineEnd,
  restoreCursor,
  kMaxValue = restoreCursor,
};

// Texts rich in the bytes that act instead of showing.
std::string textFrom(FuzzedDataProvider& input) {
  std::string text = input.ConsumeRandomLengthString(kLongestText);
  if (input.ConsumeBool()) {
    static constexpr char kControls[] = {7, 9, 10, 11, 12, 13, 28, 29, 30, 31};
    for (char& c : text) {
      if (static_cast<unsigned char>(c) < 32) {
        c = kControls[static_cast<unsigned char>(c) % sizeof kControls];
      }
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  const int width = input.ConsumeIntegralInRange<int>(1, 160);
  const int height = input.ConsumeIntegralInRange<int>(2, 60);
  // A terminal's cursor is always somewhere on it.
  const host::ScreenPosition start{input.ConsumeIntegralInRange<int>(1, height),
                                   input.ConsumeIntegralInRange<int>(1, width)};
  const bool redirected = input.ConsumeBool();
  host::MemoryVideo video(width, height, start);
  testing_support::FakeDos dos;
  rt::Console console(video, dos, redirected);
  check(video.columns() == width && video.rows() == height, "the screen is not the size asked");

  // Row H, which never scrolls, is only reached by placing the cursor there.
  bool mayBeOnLastRow = false;
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeEnum<Operation>()) {
      case Operation::clearScreen:
        console.clearScreen();
        break;
      case Operation::placeCursor: {
        const auto row = input.ConsumeIntegral<std::int16_t>();
        const auto column = input.ConsumeIntegral<std::int16_t>();
        const bool onScreen = row >= 1 && row <= height && column >= 1 && column <= width;
        try {
          console.placeCursor(row, column);
          check(onScreen, "a place off the screen was taken");
          check(console.cursor().row == row && console.cursor().column == column,
                "the cursor is not where it was placed");
          mayBeOnLastRow = row == height;
        } catch (const rt::RunError& failure) {
          check(!onScreen && failure.number() == rt::error::illegalFunctionCall,
                "a place on the screen failed, or failed with other than 5");
        }
        break;
      }
      case Operation::printText:
        console.printText(textFrom(input));
        break;
      case Operation::printLine:
        console.printLine(textFrom(input));
        break;
      case Operation::printNumberLine:
        console.printNumberLine(input.ConsumeIntegral<std::int16_t>());
        break;
      case Operation::command:
        // A command prints and leaves the screen's cursor wherever it likes.
        console.handOver();
        video.placeCursor({input.ConsumeIntegralInRange<int>(-2, height + 2),
                           input.ConsumeIntegralInRange<int>(-2, width + 2)});
        console.takeBack();
        break;
      case Operation::followDirectLineEnd:
        console.followDirectLineEnd();
        break;
      case Operation::restoreCursor:
        console.restoreCursor();
        break;
    }
    const host::ScreenPosition at = console.cursor();
    check(at.row >= 1 && at.row <= height, "the console's row is off the screen");
    check(at.row < height || mayBeOnLastRow, "the console went to row H by itself");
    mayBeOnLastRow = mayBeOnLastRow && at.row == height;
    check(at.column >= 1 && at.column <= width + 1, "the console's column is off the screen");
    const host::ScreenPosition shown = video.cursorPosition();
    if (!redirected) {
      check(shown.row >= 1 && shown.row <= height && shown.column >= 1 && shown.column <= width,
            "the screen's cursor is off the screen");
    }
    check(console.streamColumn() >= 1, "a stream column before the first");
  }
  return 0;
}
