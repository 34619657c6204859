#pragma once
// The run's variables: they live for the whole run and none survives it.
#include <cstdint>
#include <string>

namespace run {

struct RunState {
  std::string currentFile;  // the file the run is working on, exactly as the run built it
  std::string driveSpec;    // line 1 of the configuration
  std::string workDir;      // line 2
  std::string packetId;     // line 3
  std::string extText;      // the counter text
  std::int16_t extNumber = 0;
  std::int16_t pauseCounter = 0;
  std::int16_t lengthSelector = 0;
};

}  // namespace run
