#pragma once
// Whether a file is there, asked without opening it: for the run's own checks, which must
// tell a file that is missing from one that only could not be opened.
#include <string_view>

#include "host/dos/dos.h"

namespace rt {

class FilePresence {
 public:
  explicit FilePresence(host::Dos& dos) : dos_(dos) {}

  // True only when DOS answers that no file of this name is there; a name that cannot be
  // resolved raises as the channels do (64, 68).
  [[nodiscard]] bool provenMissing(std::string_view name);

  // Returns when no file of this name is there. A file that is there, or a lookup that
  // cannot be answered, raises: 67 ("Too many files") when no handle was free to open it,
  // 76 when its directory is missing, 75 ("Path/File access error") otherwise.
  void requireMissing(std::string_view name);

  // Returns when the file can be opened for writing, or when the open fails for another reason
  // than a refusal (a missing file is the recovery rules' business); opens nothing for long and
  // changes nothing. A refusal raises as a channel's open would: 70 for a file another program
  // holds, 75 otherwise.
  void requireWritable(std::string_view name);

  // Whether the file's first line, as a channel reads lines, is `line`; false also when the
  // file cannot be opened or read. Asks without raising, for the run's own checks.
  [[nodiscard]] bool firstLineIs(std::string_view name, std::string_view line);

 private:
  host::Dos& dos_;
};

}  // namespace rt
