#pragma once
// A DOS path taken apart: its drive and its components from the drive's root, with the
// current directory put in front of a relative path and "." and ".." worked out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"
#include "host/dos/dos_names.h"
#include "host/dos/drive_table.h"

namespace host {

// DOS takes either slash between the components of a path.
constexpr bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

struct DosPath {
  std::uint8_t drive = 0;
  // From the root; the last one names the file the call is about. Empty: the root itself.
  std::vector<dos_names::Component> components;
};

// Fails with invalidDrive for a drive without a directory, with pathNotFound for a directory
// component that is no 8.3 name and fileNotFound for such a last component. "*" and "?" are
// accepted in the last component with `wildcards` only. ".." at the root stays at the root:
// nothing climbs above a drive's directory. Empty components (two separators in a row) are
// passed over.
DosResult<DosPath> parseDosPath(std::string_view path, const DriveTable& drives,
                                bool wildcards = false);
// The same into `into`, whose room is used again by a caller that parses path after path; the
// error, or none (then `into` holds what was parsed so far).
DosError parseDosPathInto(std::string_view path, const DriveTable& drives, bool wildcards,
                          DosPath& into);
// The same for a caller that holds no drive table: the current drive and directories are
// those the DOS calls report (19h, 47h).
DosResult<DosPath> parseDosPath(std::string_view path, Dos& dos, bool wildcards = false);

// "C:\PKT\FTP.EXT": the drive and the components in upper case; "C:\" for the root.
std::string fullName(const DosPath& path);

}  // namespace host
