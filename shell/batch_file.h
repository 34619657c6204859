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
// The same for a file already open for reading; the handle is closed.
std::optional<std::vector<std::string>> readOpenBatchFile(host::Dos& dos, host::Handle handle);

}  // namespace shell
