#include "host/dos/windows/dos_windows.h"
#include "host/dos/windows/windows_text.h"

namespace host {

DosStatus DosWindows::removeEntry(const Place& where) {
  if (!DeleteFileW(wideOfUtf8(where.full()).c_str())) {
    return failWin32(GetLastError(), HostCall::access);
  }
  return {};
}

DosStatus DosWindows::renameEntry(const Place& from, const Place& to, const std::string& name) {
  const std::wstring directory = wideOfUtf8(to.directory);
  const std::wstring fresh = directory + L'\\' + wideOfDosBytes(name);
  // Without MOVEFILE_REPLACE_EXISTING the move never replaces a file that appeared meanwhile.
  if (!MoveFileExW(wideOfUtf8(from.full()).c_str(), fresh.c_str(), 0)) {
    return failWin32(GetLastError(), HostCall::makeEntry, directory);
  }
  return {};
}

DosStatus DosWindows::makeDirectoryEntry(const Place& where, const std::string& name) {
  const std::wstring directory = wideOfUtf8(where.directory);
  if (!CreateDirectoryW((directory + L'\\' + wideOfDosBytes(name)).c_str(), nullptr)) {
    return failWin32(GetLastError(), HostCall::makeEntry, directory);
  }
  return {};
}

DosStatus DosWindows::removeDirectoryEntry(const Place& where) {
  if (const DosStatus changeable = mayChangeEntry(where); !changeable.ok()) {
    return changeable;  // a junction out of the drives stays
  }
  if (!RemoveDirectoryW(wideOfUtf8(where.full()).c_str())) {
    // DOS tells a directory that still holds something by access denied.
    const DWORD error = GetLastError();
    if (error == ERROR_DIR_NOT_EMPTY) {
      return fail(DosError::accessDenied);
    }
    return failWin32(error, HostCall::access, wideOfUtf8(where.directory));
  }
  return {};
}

}  // namespace host
