#pragma once
// Finding DOS names among the entries of host directories. A name is first tried in its
// exact spellings (upper case, lower case), which answers most lookups without reading the
// directory; proving a name absent, or finding it in mixed case, needs every entry: each
// directory is read once and kept as an index (DOS name -> host name), checked against the
// directory's modification time and kept current by this process's own changes.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "host/dos_names.h"

namespace host {

class DirectoryIndex {
 public:
  // The host entry of `directory` that DOS name `name` matches, or nothing. When several
  // entries match (names differing only in case), the choice is fixed: the name all in upper
  // case, else the name all in lower case, else the lowest in byte order. It depends on the
  // directory alone, never on how the name was written.
  std::optional<std::string> find(const std::string& directory, const dos_names::Component& name);
  // Whether any entry matches; cheaper than find() when only the answer matters.
  bool exists(const std::string& directory, const dos_names::Component& name);

  // Calls `visit(dosName, hostName)` for every entry with a valid DOS name, each DOS name
  // once (its chosen host entry). False when the directory cannot be read.
  bool forEach(const std::string& directory,
               const std::function<void(const std::string&, const std::string&)>& visit);

  // This process made or removed `hostName` in `directory`.
  void added(const std::string& directory, const std::string& hostName);
  void removed(const std::string& directory, const std::string& hostName);

  // How many times a directory was read whole (for tests and measurements).
  [[nodiscard]] std::uint64_t scans() const { return scans_; }

 private:
  struct Entries {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    // The directory changed so recently that a further change within the same clock tick
    // would leave its time unchanged: an absence the index shows must be read again.
    bool racy = false;
    std::unordered_map<std::string, std::string> byDosName;
    std::unordered_set<std::string> ambiguous;  // DOS names with several host entries
  };

  enum class Reread : std::uint8_t {
    ifChanged,        // the directory's identity or time differs
    ifChangedOrRacy,  // also when a change could have gone unseen: to prove an absence
    always,           // the index contradicts the directory
  };
  // The index of `directory`, read anew as `reread` asks. Nothing when it cannot be read.
  Entries* entries(const std::string& directory, Reread reread);
  bool scan(const std::string& directory, Entries& into);
  void refreshTime(const std::string& directory, Entries& index);

  std::unordered_map<std::string, Entries> directories_;
  std::uint64_t scans_ = 0;
};

}  // namespace host
