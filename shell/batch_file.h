#pragma once
// Batch files: finding one by the name a command line gives, and reading its lines.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"

namespace shell {

// The batch file a command word names: "R.BAT" as written, or "R" with ".BAT" added. Nothing
// when the word names no existing batch file.
std::optional<std::string> findBatchFile(host::Dos& dos, std::string_view word);

// The file's lines without their line ends (CR LF or LF), up to the first Ctrl+Z. Nothing
// when it cannot be read.
std::optional<std::vector<std::string>> readBatchFile(host::Dos& dos, std::string_view path);

}  // namespace shell
