/*
 * Sets up and tears down the Windows side of the DOS services, turns Win32 errors into DOS
 * statuses and answers two questions about the host: the free space and whether a COMSPEC is its
 * shell.
 */
#include "host/dos/windows/dos_windows.h"

#include "host/dos/windows/host_entries.h"
#include "host/dos/windows/win32_error_map.h"
#include "host/dos/windows/windows_text.h"

namespace host {

DosWindows::DosWindows(DriveTable drives) : DriveDos(std::move(drives)) {}

DosWindows::~DosWindows() {
  for (const auto& [handle, file] : files_) {
    CloseHandle(file.handle);
    if (UniqueHandle::isValid(file.original)) {
      CloseHandle(file.original);
      DeleteFileW(file.replacementPath.c_str());  // an unfinished replacement: the old stays
    }
  }
}

// A given `directory` is looked up again, so that the mapping can tell a missing file from a
// missing path; the error comes in by value, since that lookup may change GetLastError().
DosStatus DosWindows::failWin32(DWORD error, HostCall call, const std::wstring& directory) {
  const auto found = directory.empty() ? std::optional<DWORD>{} : hostAttributes(directory);
  const bool directoryExists = directory.empty() || (found && isDirectory(*found));
  return fail(dosConditionOfWin32(error, call, directoryExists));
}

DosResult<std::uint64_t> DosWindows::freeBytes(const std::string& hostRoot) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(wideOfUtf8(hostRoot).c_str(), &available, nullptr, nullptr)) {
    return failed<std::uint64_t>(failWin32(GetLastError(), HostCall::access));
  }
  return {available.QuadPart, {}};
}

// The backslash keeps other names out: C:\WINDOWS\cmd.exe matches, C:\MYCMD.EXE does not.
bool DosWindows::isHostShell(std::string_view comspec) const {
  const std::string value = dos_names::toUpper(comspec);
  return value.ends_with("\\CMD.EXE") || value == "CMD.EXE";
}

std::unique_ptr<HostDos> openHostDos(DriveTable drives) {
  return std::make_unique<DosWindows>(std::move(drives));
}

}  // namespace host
