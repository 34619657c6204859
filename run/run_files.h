#pragma once
// The run's files: it uses channel 1 only, and names the counter file by its configured path.
#include <cstdint>
#include <string>

#include "run/run_state.h"

namespace run {

inline constexpr std::int16_t kRunChannel = 1;

// driveSpec + workDir + "\ftp.ext", as the configuration gives them, blanks and all.
inline std::string counterPath(const RunState& state) {
  return state.driveSpec + state.workDir + "\\ftp.ext";
}

}  // namespace run
