#pragma once
// The DOS handles open on files and devices, above the standard handles 0 to 2, with what DOS
// keeps of each on every host and what the host keeps beside it (a backend's `File`, derived
// from OpenHandle).
#include <map>
#include <optional>
#include <utility>

#include "host/dos/dos.h"

namespace host {

// What DOS knows of an open handle, whatever the host.
struct OpenHandle {
  Access access = Access::read;
  bool printer = false;  // PRN, LPT1: what is written goes to the printer
  bool created = false;  // this handle made the entry, so its directory is flushed at close
  bool written = false;
};

template <typename File>
class HandleTable {
 public:
  // The file of `handle`; none when no such handle is open.
  [[nodiscard]] File* find(Handle handle) {
    const auto found = files_.find(handle);
    return found == files_.end() ? nullptr : &found->second;
  }
  [[nodiscard]] const File* find(Handle handle) const {
    const auto found = files_.find(handle);
    return found == files_.end() ? nullptr : &found->second;
  }
  File& add(Handle handle, File file) { return files_[handle] = std::move(file); }
  // The file of `handle`, no longer open here; none when it was not.
  std::optional<File> take(Handle handle) {
    const auto found = files_.find(handle);
    if (found == files_.end()) {
      return std::nullopt;
    }
    std::optional<File> file(std::move(found->second));
    files_.erase(found);
    return file;
  }
  // The lowest number from `first` on that no open handle has.
  [[nodiscard]] Handle lowestFree(Handle first) const {
    Handle number = first;
    for (const auto& [taken, file] : files_) {
      if (taken != number) {
        break;
      }
      ++number;
    }
    return number;
  }

  auto begin() { return files_.begin(); }
  auto end() { return files_.end(); }
  [[nodiscard]] auto begin() const { return files_.begin(); }
  [[nodiscard]] auto end() const { return files_.end(); }

 private:
  std::map<Handle, File> files_;
};

}  // namespace host
