#pragma once
// File names as the channels compare and open them: absolute, upper case, 8.3 components,
// resolved against the current drive and directory at the moment of use.
#include <cstddef>
#include <string>
#include <string_view>

#include "host/dos/dos.h"

namespace rt {

// The longest full name a channel keeps.
inline constexpr std::size_t maxFullNameLength = 128;

// Makes `name` an absolute full name such as "C:\WORK\FTP.EXT". Raises 64 ("Bad file name")
// for a forbidden character, a misplaced dot, ".." above the root, a result longer than
// 128 characters, or a wildcard when `allowWildcards` is false; 68 ("Device unavailable")
// when the current directory of the drive is needed and DOS cannot report it.
std::string resolveName(host::Dos& dos, std::string_view name, bool allowWildcards);

}  // namespace rt
