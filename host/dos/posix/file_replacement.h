#pragma once
// Replacing a file whole, the way trusted state files are written: the new contents go to a
// file beside it, which is flushed to disk and renamed over the old one, and the directory is
// flushed; at every moment the name holds either the old contents or the new, also after a
// power cut. The new file takes the old one's owner and mode.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"
#include "host/dos/posix/beneath.h"

namespace host {

struct Replacement {
  int fd = -1;           // the new contents are written here
  Descriptor directory;  // where both files are
  std::string tempName;  // beside the file, a name no DOS name can be
};

// Starts replacing the entry `name` of `directory`, whose open descriptor is `original`;
// fails when that cannot be done without changing what users rely on (the directory may not
// be written, the owner cannot be kept, or the name no longer is that file): the caller then
// writes in place. The failure carries the errno of the call that refused (none when the name
// no longer is the file). A file with other names is replaced all the same, and those names
// keep the old contents: DOS knows one name a file.
// `known`, when given, is what fstat told of `original` at its open: its identity, kind,
// owner and mode, which are not asked again.
DosResult<Replacement> beginReplacement(int original, Descriptor directory, const std::string& name,
                                        const struct stat* known = nullptr);

// Flushes the new file, renames it over `name` and flushes the directory; on a failure, with
// the errno of the step that failed as its cause, the old file stays as it was and the new one
// is gone.
DosStatus commitReplacement(Replacement& replacement, const std::string& name);

// Drops the new contents; the old file stays.
void abandonReplacement(Replacement& replacement);

// Removes the new files that replacements of the entry `name` of `directory` (a descriptor of
// it) left behind when they were cut short (a process killed while writing); only regular files
// of the names replacements take. Meant for whoever holds the directory's lock: a replacement
// under way elsewhere loses its new contents and fails, and its old file stays.
void removeLeftoverReplacements(int directory, const std::string& name);

// The same in two halves, for a caller that reads the directory anyway: a directory of at most
// this size is read whole (about 512 entries on the usual file systems, as many as 16 lookups
// cost); of a larger one every name a replacement takes is asked for (allLeftoverNames()).
inline constexpr off_t kSmallDirectoryForLeftovers = 12 * 1024;
// Whether the entry `entry` is one of the names a replacement of `name` takes.
[[nodiscard]] bool isLeftoverOf(std::string_view entry, const std::string& name);
[[nodiscard]] std::vector<std::string> allLeftoverNames(const std::string& name);
// Removes those of `present` that are regular files of `directory`; true when one was removed.
bool removeLeftovers(int directory, const std::vector<std::string>& present);

// Flushes the entries of the directory `directory` (a descriptor open for reading; one opened
// O_PATH is skipped) to disk; a failure carries the errno.
DosStatus syncDirectory(int directory);

}  // namespace host
