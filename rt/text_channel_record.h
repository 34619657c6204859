#pragma once
// What a text channel keeps for its open file: shared by the files that read and write it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rt/text_channel.h"

namespace rt {

struct TextChannel::Record {
  std::uint16_t mode = 0;
  host::Handle handle = 0;
  bool moreData = true;         // reading: cleared for good at the end of the data
  bool discardPending = false;  // writing: the old contents are still on disk
  bool endless = true;          // reading: a device or pipe, which may never run dry
  std::size_t fill = 0;         // reading: bytes the last DOS read delivered
  std::size_t position = 0;     // next byte to hand out or to store
  std::vector<std::uint8_t> buffer;
  std::string fullName;
};

}  // namespace rt
