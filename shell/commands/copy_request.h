#pragma once
// COPY's command line read into what it asks for: the sources, the target, their modes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell_io.h"

namespace shell {

// How a file is read or written: binary as it is, ASCII up to its first Ctrl+Z (and, for a
// target, with one Ctrl+Z after it).
enum class Mode { unset, ascii, binary };

struct CopyFile {
  std::string path;
  Mode mode = Mode::unset;
};

struct CopyRequest {
  std::vector<CopyFile> sources;  // more than one: joined with "+"
  std::optional<CopyFile> target;
  std::optional<bool> confirm;  // /-Y or /Y
};

// Nothing, after COPY's complaint on `io`, when the line is wrong.
std::optional<CopyRequest> parseCopy(std::string_view arguments, ShellIo& io);

}  // namespace shell
