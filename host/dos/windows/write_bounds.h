#pragma once
// The bounds of what the program may change on Windows: the writable drives, as their roots
// finally lie once every link (symbolic link, junction) is followed. Whoever may write into a
// packet directory could otherwise point a name the run writes at any file of the user running
// it. A change is allowed when the file or directory it lands on lies within them; names are
// compared as the open handle finally names its file, so a link swapped in after a check is
// caught at the handle the change goes through.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "host/dos/drive_table.h"

namespace host {

class WriteBounds {
 public:
  explicit WriteBounds(const DriveTable& drives) : drives_(drives) {}

  // Whether the file or directory open as `handle` lies within a writable drive.
  bool hold(HANDLE handle);
  // Whether the file open as `handle` lies within any drive: nothing outside every drive is
  // read, whatever link or junction led there.
  bool holdForReading(HANDLE handle);
  // Whether the existing directory `directory` (its links followed) lies within.
  bool holdDirectory(const std::wstring& directory);
  // Where a change of the entry `path` lands when it is written through: its final path for an
  // existing file, the file a dangling link names (checked to lie within, its directory
  // resolved) otherwise. None, with `error` set, when it lies outside (ERROR_ACCESS_DENIED) or
  // cannot be told.
  std::optional<std::wstring> writeTarget(const std::wstring& path, DWORD& error);
  // Whether the entry `path` itself may be deleted or renamed: a link among it only when what
  // it names lies within, so that no trace of a link out of the drives is lost either.
  bool entryMayChange(const std::wstring& path, DWORD& error);

 private:
  // The final paths of the writable drives' roots, or of every drive's.
  const std::vector<std::wstring>& roots(bool writableOnly = true);
  bool holdWithin(HANDLE handle, bool writableOnly);
  // The final path of an open file or directory, refused (ERROR_ACCESS_DENIED) outside the
  // writable drives.
  std::optional<std::wstring> heldFinalPath(HANDLE handle, DWORD& error);
  // Where a name with nothing behind it would be made: its name in its directory's final path.
  std::optional<std::wstring> newEntryTarget(const std::wstring& path, DWORD& error);

  const DriveTable& drives_;
  std::optional<std::vector<std::wstring>> roots_;
  std::optional<std::vector<std::wstring>> readableRoots_;
};

// The path a handle's file finally has, links followed, in the one form Windows gives every
// handle ("\\?\C:\..." or "\\?\UNC\..."); none, with `error` set, when it cannot be told.
std::optional<std::wstring> finalPathOf(HANDLE handle, DWORD& error);

// Whether the final path `path` is `root` or lies below it, compared without case.
bool liesWithin(const std::wstring& path, const std::wstring& root);

}  // namespace host
