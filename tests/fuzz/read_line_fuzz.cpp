// readLine over any bytes, delivered by DOS reads in chunks of any size: the lines handed out,
// and where reading fails, are exactly those of a plain byte-by-byte reading of the same data;
// no line holds a NUL, a Ctrl-Z or a CR that does not follow an LF; every DOS read asks for the
// whole buffer, and none follows the read that found the end of the data.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/run_error.h"
#include "rt/text_channel.h"
#include "support/fake_dos.h"

namespace {

constexpr std::uint8_t kNul = 0;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kEndOfData = 26;
constexpr std::size_t kBufferSize = 512;
constexpr std::size_t kLongestLine = 32766;
constexpr host::Handle kHandle = 7;

void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// One file whose reads deliver the data in the chunk sizes of a repeating schedule.
class ChunkedFile : public testing_support::FakeDos {
 public:
  ChunkedFile(std::string data, std::vector<std::size_t> chunks)
      : data_(std::move(data)), chunks_(std::move(chunks)) {}

  host::DosResult<host::Handle> open(std::string_view, host::Access access) override {
    if (access != host::Access::read || opened_) {
      return failed<host::Handle>(host::DosError::accessDenied);
    }
    opened_ = true;
    return {kHandle, {}};
  }

  host::DosResult<std::uint16_t> read(host::Handle handle, std::span<std::uint8_t> into) override {
    check(handle == kHandle, "read from another handle");
    check(into.size() == kBufferSize, "a read of other than the whole buffer");
    check(!ended_, "a read after the end of the data");
    const std::size_t left = data_.size() - delivered_;
    std::size_t count = std::min({into.size(), chunks_[reads_ % chunks_.size()], left});
    ++reads_;
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(delivered_), count, into.begin());
    delivered_ += count;
    ended_ = count == 0;
    return {static_cast<std::uint16_t>(count), {}};
  }

  host::DosStatus close(host::Handle handle) override {
    check(handle == kHandle, "close of another handle");
    return {};
  }

 private:
  std::string data_;
  std::vector<std::size_t> chunks_;
  std::size_t delivered_ = 0;
  std::size_t reads_ = 0;
  bool opened_ = false;
  bool ended_ = false;
};

// A line, or the number of the error its read failed with.
struct Outcome {
  std::optional<std::string> line;
  std::uint16_t error = 0;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The same rules taken one byte at a time over the whole data.
class PlainReading {
 public:
  explicit PlainReading(std::string_view data) : data_(data.substr(0, data.find(kEndOfData))) {}

  Outcome next() {
    if (position_ >= data_.size()) {
      return {std::nullopt, rt::error::inputPastEndOfFile};
    }
    std::string line;
    bool afterLineFeed = false;
    while (position_ < data_.size()) {
      const auto byte = static_cast<std::uint8_t>(data_[position_++]);
      if (byte == kCarriageReturn && !afterLineFeed) {
        if (position_ < data_.size() && data_[position_] == kLineFeed) {
          ++position_;
        }
        break;
      }
      if (byte == kNul) {
        continue;
      }
      if (line.size() == kLongestLine) {
        return {std::nullopt, rt::error::illegalFunctionCall};
      }
      line += static_cast<char>(byte);
      afterLineFeed = byte == kLineFeed;
    }
    return {std::move(line), 0};
  }

 private:
  std::string_view data_;
  std::size_t position_ = 0;
};

Outcome readOne(rt::TextChannel& channels, std::string& target) {
  const std::string before = target;
  try {
    channels.readLine(1, target);
    return {target, 0};
  } catch (const rt::RunError& failure) {
    check(target == before, "a failed read changed its target");
    return {std::nullopt, failure.number()};
  }
}

void checkLine(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(line[i]);
    check(byte != kNul, "a NUL in a line");
    check(byte != kEndOfData, "a Ctrl-Z in a line");
    check(byte != kCarriageReturn || (i > 0 && line[i - 1] == kLineFeed),
          "a CR in a line that does not follow an LF");
  }
  check(line.size() <= kLongestLine, "a line as long as the longest text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  // Repeating the data reaches lines longer than a fuzz input is.
  const int repeats = input.ConsumeIntegralInRange<int>(1, 16);
  std::vector<std::size_t> chunks(input.ConsumeIntegralInRange<std::size_t>(1, 8));
  for (std::size_t& chunk : chunks) {
    chunk = input.ConsumeIntegralInRange<std::size_t>(1, kBufferSize);
  }
  const std::string once = input.ConsumeRemainingBytesAsString();
  std::string data;
  for (int i = 0; i < repeats; ++i) {
    data += once;
  }

  ChunkedFile file(data, chunks);
  rt::TextChannel channels(file);
  channels.openChannel("in.txt", 1, rt::defaultRecordLength, rt::channel_mode::read);
  PlainReading plain(data);
  std::string target = "before";
  // Every read takes at least one byte, so there are at most as many reads as bytes.
  for (std::size_t reads = 0; reads <= data.size() + 1; ++reads) {
    const Outcome got = readOne(channels, target);
    const Outcome expected = plain.next();
    check(got == expected, "a read that differs from the plain reading");
    if (got.line) {
      checkLine(*got.line);
    }
    if (got.error == rt::error::inputPastEndOfFile) {
      check(readOne(channels, target).error == rt::error::inputPastEndOfFile,
            "a read after the end that did not fail");
      channels.closeAll();
      return 0;
    }
  }
  check(false, "more lines than bytes");
  return 0;
}
