#include "host/common/scratch_chunk.h"

#include <atomic>

namespace host {
namespace {

// Aligned for any record a read lays out in it (dirent64 among them).
alignas(std::max_align_t) std::uint8_t sharedChunk[ScratchChunk::size];
std::atomic<bool> sharedHeld{false};

}  // namespace

ScratchChunk::ScratchChunk() : bytes_(sharedChunk) {
  if (sharedHeld.exchange(true, std::memory_order_acquire)) {
    own_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    bytes_ = own_.get();
  }
}

ScratchChunk::~ScratchChunk() {
  if (!own_) {
    sharedHeld.store(false, std::memory_order_release);
  }
}

}  // namespace host
