#pragma once
// DIR's command line read into its options: /W, /B, /P, /S, /L, /A[[:]attributes] and
// /O[[:]order], and the paths to list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"

namespace shell {

// Which entries /A lets through: the bits that must be set and those that must be clear.
struct AttributeFilter {
  std::uint8_t required = 0;
  std::uint8_t excluded = host::attribute::hidden | host::attribute::system;
};

struct SortKey {
  char field;  // N, E, S, D or G
  bool reversed;
};

struct Options {
  bool wide = false;
  bool bare = false;
  bool paged = false;
  bool subdirectories = false;
  bool lowerCase = false;
  AttributeFilter filter;
  std::vector<SortKey> order;
  std::vector<std::string> paths;
};

// Nothing when a switch is wrong (DIR's complaint is the caller's).
std::optional<Options> parseOptions(std::string_view arguments);

}  // namespace shell
