#pragma once
// Finding the program a command word names, as DOS does: in the current directory, then in
// each directory of PATH; a name without an extension is tried with .COM, .EXE and .BAT, in
// that order, in each directory before the next. A word with a drive or a directory is
// looked for there alone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"
#include "shell/environment.h"

namespace shell {

struct FoundProgram {
  std::string path;  // the DOS path it was found by
  bool isBatch = false;
  // A batch file is found by opening it, and then read at once: the open that finds it is
  // the one that reads it. `read` says whether that happened (`lines` is nothing when the
  // reading failed); otherwise the caller reads it by `path`.
  bool read = false;
  std::optional<std::vector<std::string>> lines;
};

std::optional<FoundProgram> findProgram(host::Dos& dos, const Environment& environment,
                                        std::string_view word);

}  // namespace shell
