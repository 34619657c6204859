#pragma once
// Batch files: reading their lines.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"

namespace shell {

// The file's lines without their line ends (CR LF or LF), up to the first Ctrl+Z. Nothing
// when it cannot be read.
std::optional<std::vector<std::string>> readBatchFile(host::Dos& dos, std::string_view path);

}  // namespace shell
