#pragma once
// What a key's bytes from a terminal mean to the line input: the sequences the terminal's
// terminfo entry gives for its keys, then the ones common terminals send whatever their entry
// says (the cursor keys in both of their modes, the usual function and editing keys).
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/terminal/editing_keys.h"

namespace host {

class TerminalKeyDecoder {
 public:
  // `terminfoKeys`: terminfo key capability name (kf1, kcub1, kLFT5, ...) to its sequence.
  explicit TerminalKeyDecoder(const std::map<std::string, std::string>& terminfoKeys = {});

  // `bytes` is one whole key (see key_sequence.h).
  [[nodiscard]] KeyPress decode(std::string_view bytes) const;

  // The terminfo names looked at, for whoever reads the entry.
  static const std::map<std::string, EditingKey>& terminfoNames();

 private:
  std::unordered_map<std::string, EditingKey> sequences_;
};

}  // namespace host
