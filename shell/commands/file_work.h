#pragma once
// What the file commands (COPY, DEL, REN, TYPE) share: how they read a DOS answer, their
// operands, the files they hold open, and the names a wildcard target makes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/scratch_chunk.h"
#include "host/dos/dos.h"

namespace shell {

// Every file a search may show, whatever its attributes, except directories and labels.
constexpr std::uint8_t anyFile =
    host::attribute::readOnly | host::attribute::hidden | host::attribute::system;
constexpr std::size_t fileChunkSize = host::ScratchChunk::size;

// A buffer for one chunk of a file: the one the program's reads share (host/common/
// scratch_chunk.h), left as it comes.
using FileChunk = host::ScratchChunk;

// A name that is not there (file, path or search), as against a failure of the disk.
bool isMissing(const host::DosStatus& status);
bool isDirectory(host::Dos& dos, std::string_view path);
// The arguments without switches, which the commands that call this do not act on.
std::vector<std::string> operands(std::string_view arguments);
// Whether two names, each completed with drive and directory, are the same file.
bool sameFile(host::Dos& dos, std::string_view one, std::string_view other);

// The name a wildcard target gives a source name: "?" takes the source's letter at that
// place, "*" the rest of the source's part, any other letter itself.
std::string mapName(std::string_view pattern, std::string_view name);

// One file a command opened, closed however the command ends.
class OpenFile {
 public:
  OpenFile(host::Dos& dos, host::Handle handle) : dos_(dos), handle_(handle) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    // Reached with the file still open only for a source read, or a target already given up
    // (the whole ones are closed, and their close checked, by the command): a failed close
    // loses nothing there, and DOS's commands do not look at it either.
    host::ignoreStatus(close());
  }

  [[nodiscard]] host::Handle handle() const { return handle_; }
  host::DosStatus close() {
    if (!open_) {
      return {};
    }
    open_ = false;
    return dos_.close(handle_);
  }

 private:
  host::Dos& dos_;
  host::Handle handle_;
  bool open_ = true;
};

}  // namespace shell
