#include "host/common/scratch_chunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// A read that comes while another holds the shared buffer must not write into the bytes the
// first one is still working on.
TEST(ScratchChunk, AReadWhileTheSharedOneIsHeldGetsItsOwn) {
  host::ScratchChunk outer;
  std::fill_n(outer.data(), host::ScratchChunk::size, std::uint8_t{'a'});
  {
    host::ScratchChunk inner;
    EXPECT_NE(inner.data(), outer.data());
    std::fill_n(inner.data(), host::ScratchChunk::size, std::uint8_t{'b'});
    EXPECT_EQ(inner.bytes().size(), host::ScratchChunk::size);
  }
  EXPECT_TRUE(std::all_of(outer.data(), outer.data() + host::ScratchChunk::size,
                          [](std::uint8_t byte) { return byte == 'a'; }));
}

// Reads one after another touch the same pages: the buffer given back is given again, also
// after a nested one of its own came and went.
TEST(ScratchChunk, TheSharedOneIsGivenAgainOnceGivenBack) {
  std::optional<host::ScratchChunk> first;
  first.emplace();
  const std::uint8_t* shared = first->data();
  {
    host::ScratchChunk nested;
    EXPECT_NE(nested.data(), shared);
  }
  first.reset();
  host::ScratchChunk again;
  EXPECT_EQ(again.data(), shared);
  host::ScratchChunk meanwhile;
  EXPECT_NE(meanwhile.data(), shared);
}

}  // namespace
