#pragma once
// Where a change made through a host entry lands once its symbolic links are followed, so that
// no name in a drive can make the program write a file outside every drive: whoever may write
// into a packet directory could otherwise point a name the run writes at any file of the user
// running it.
#include <optional>
#include <string>
#include <vector>

namespace host {

struct WriteTarget {
  std::string directory;  // absolute, with no link on the way
  std::string name;       // the entry in it, no link
  bool exists = false;

  [[nodiscard]] std::string full() const { return directory + '/' + name; }
};

// Follows `directory`/`name` through every link to the entry a write would change; a dangling
// link gives the entry it would create. Nothing, with `error` set, when the way cannot be
// followed (ELOOP after too many links).
std::optional<WriteTarget> followToWriteTarget(const std::string& directory,
                                               const std::string& name, int& error);

// The resolved directory `directory`, or nothing with `error` set.
std::optional<std::string> resolvedDirectory(const std::string& directory, int& error);

// Whether the resolved path `path` lies inside one of the resolved `roots`.
bool liesWithin(const std::string& path, const std::vector<std::string>& roots);

}  // namespace host
