#include "shell/batch_file.h"

#include <span>

#include "host/common/scratch_chunk.h"
#include "host/dos/dos_names.h"
#include "shell/path_parts.h"

namespace shell {
namespace {

constexpr std::size_t chunkSize = host::ScratchChunk::size;
// Far beyond any batch file; a file that never ends (a link to /dev/zero) must not take all
// the memory there is.
constexpr std::size_t largestBatchFile = 1U << 20;

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    const bool last = end == std::string_view::npos;
    std::string_view line = text.substr(0, last ? text.size() : end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.emplace_back(line);
    text.remove_prefix(last ? text.size() : end + 1);
  }
  return lines;
}

}  // namespace

std::optional<std::vector<std::string>> readBatchFile(host::Dos& dos, std::string_view path) {
  const auto opened = dos.open(path, host::Access::read);
  if (!opened.ok()) {
    return std::nullopt;
  }
  return readOpenBatchFile(dos, opened.value);
}

std::optional<std::vector<std::string>> readOpenBatchFile(host::Dos& dos, host::Handle handle) {
  std::string text;
  // The buffer the program's reads share, left as it comes.
  host::ScratchChunk chunk;
  bool complete = false;
  for (;;) {
    const auto got = dos.read(handle, std::span(chunk.data(), chunkSize));
    if (!got.ok()) {
      break;
    }
    if (got.value == 0) {
      complete = true;
      break;
    }
    text.append(reinterpret_cast<const char*>(chunk.data()), got.value);
    if (text.find('\x1a', text.size() - got.value) != std::string::npos) {
      complete = true;  // Ctrl-Z ends the data; what follows is never needed
      break;
    }
    if (text.size() > largestBatchFile) {
      break;
    }
  }
  // Read whole: a failed close of a file only read loses nothing, and DOS's interpreter does
  // not look at it either.
  host::ignoreStatus(dos.close(handle));
  if (!complete) {
    return std::nullopt;
  }
  const std::size_t end = text.find('\x1a');
  return splitLines(std::string_view(text).substr(0, end));
}

}  // namespace shell
