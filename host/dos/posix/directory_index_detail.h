#pragma once
// What the parts of DirectoryIndex share: asking a directory for one entry, the answers a
// lookup gives, the times that decide whether an index is still current, and which host
// spelling of a DOS name is chosen.
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "host/dos/posix/directory_index.h"

namespace host::directory_index_detail {

// 0 when `name` is an entry of `directory`, ENOENT when it is not, or the errno that keeps the
// directory from telling; `kind` gets the entry's kind when it is one.
int entryStatus(int directory, const std::string& name, mode_t* kind = nullptr);

// False with errno set when `directory` cannot be told.
inline bool statDirectory(int directory, struct stat& status) {
  return fstat(directory, &status) == 0;
}

inline Lookup absent() { return {}; }
inline Lookup foundAs(std::string name) { return {std::move(name), 0, 0}; }
inline Lookup unanswered(int error) { return {std::nullopt, error, 0}; }

inline bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether `modified` lies so close to `now` that a change still to come could carry it too.
bool isRacy(const timespec& modified, const timespec& now);

timespec wallClock();

// The preference among host spellings of one DOS name: the name all in upper case, else all
// in lower case, else the lowest in byte order.
bool preferred(std::string_view candidate, std::string_view current);

}  // namespace host::directory_index_detail
