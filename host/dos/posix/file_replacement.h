#pragma once
// Replacing a file whole, the way trusted state files are written: the new contents go to a
// file beside it, which is flushed to disk and renamed over the old one, and the directory is
// flushed; at every moment the name holds either the old contents or the new, also after a
// power cut. The new file takes the old one's owner and mode.
#include <optional>
#include <string>

namespace host {

struct Replacement {
  int fd = -1;           // the new contents are written here
  std::string tempPath;  // beside the file, a name no DOS name can be
};

// Starts replacing `path`, whose open descriptor is `original`; nothing when that cannot be
// done without changing what users rely on (the directory may not be written, or the owner
// cannot be kept): the caller then writes in place. A file with other names is replaced all
// the same, and those names keep the old contents: DOS knows one name a file.
std::optional<Replacement> beginReplacement(int original, const std::string& directory,
                                            const std::string& path);

// Flushes the new file, renames it over `path` and flushes `directory`; 0, or the errno of
// the step that failed, in which case the old file stays as it was and the new one is gone.
int commitReplacement(Replacement& replacement, const std::string& directory,
                      const std::string& path);

// Drops the new contents; the old file stays.
void abandonReplacement(Replacement& replacement);

// Removes the new files that replacements of `directory`/`name` left behind when they were
// cut short (a process killed while writing); only regular files of the names replacements
// take. Meant for whoever holds the directory's lock: a replacement under way elsewhere loses
// its new contents and fails, and its old file stays.
void removeLeftoverReplacements(const std::string& directory, const std::string& name);

// Flushes a directory's entries to disk; 0 or the errno.
int syncDirectory(const std::string& directory);

}  // namespace host
