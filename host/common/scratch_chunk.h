#pragma once
// A buffer of 32 KiB for a read that is used and done with at once: a directory's entries, a
// file's next chunk. The program's reads share one, so that a run touches the same few pages
// for all of them rather than fresh stack or heap pages for each (a page touched first costs a
// fault). A read that comes while another holds the shared one gets a buffer of its own.
// The bytes are left as they come: a read fills what it returns.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace host {

class ScratchChunk {
 public:
  static constexpr std::size_t size = 32768;

  ScratchChunk();
  ~ScratchChunk();
  ScratchChunk(const ScratchChunk&) = delete;
  ScratchChunk& operator=(const ScratchChunk&) = delete;

  [[nodiscard]] std::span<std::uint8_t> bytes() { return {bytes_, size}; }
  [[nodiscard]] std::uint8_t* data() { return bytes_; }

 private:
  std::unique_ptr<std::uint8_t[]> own_;
  std::uint8_t* bytes_;
};

}  // namespace host
