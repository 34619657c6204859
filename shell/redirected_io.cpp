#include "shell/redirected_io.h"

#include <array>
#include <span>

#include "shell/messages.h"

namespace shell {
namespace {

constexpr std::size_t chunkSize = 4096;

}  // namespace

void RedirectedIo::write(std::string_view text) {
  if (!output_) {
    console_.write(text);
    return;
  }
  // After the first failure later text is dropped, so the first reason is the one kept.
  if (writeFailure_) {
    return;
  }
  while (!text.empty()) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const auto put = dos_.write(*output_, bytes.first(std::min(bytes.size(), chunkSize)));
    if (!put.ok()) {
      writeFailure_ = message::failure(put.status);
      return;
    }
    // Taking no bytes without an error means the disk is full; going on would loop forever.
    if (put.value == 0) {
      writeFailure_ = message::insufficientDiskSpace;
      return;
    }
    // A write may take only part: 5000 bytes go as 4096 and then 904 if each is taken whole.
    text.remove_prefix(put.value);
  }
}

bool RedirectedIo::fill() {
  if (inputEnded_) {
    return false;
  }
  std::array<std::uint8_t, chunkSize> chunk{};
  const auto got = dos_.read(*input_, chunk);
  // A read error counts as the end of input, and the flag keeps later calls from reading the
  // handle again.
  if (!got.ok() || got.value == 0) {
    inputEnded_ = true;
    return false;
  }
  buffered_.append(reinterpret_cast<const char*>(chunk.data()), got.value);
  return true;
}

InputLine RedirectedIo::readLine() {
  if (!input_) {
    return console_.readLine();
  }
  for (;;) {
    const std::size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      if (line.ends_with('\r')) {
        line.pop_back();
      }
      // DOS shows a line read from a file or a pipe as it shows one typed: "echo y| del *.*"
      // shows its y and the line end after the question.
      writeLine(line);
      return {InputLine::Kind::line, std::move(line)};
    }
    if (!fill()) {
      if (buffered_.empty()) {
        return {InputLine::Kind::endOfInput, {}};
      }
      buffered_ += '\n';
    }
  }
}

std::optional<char> RedirectedIo::readKey() {
  if (!input_) {
    return console_.readKey();
  }
  if (buffered_.empty() && !fill()) {
    return std::nullopt;
  }
  const char key = buffered_.front();
  buffered_.erase(0, 1);
  return key;
}

}  // namespace shell
