// The parts of DosWindows that keep a run trustworthy against links and power cuts: the bounds
// of what may be changed, and the flushes at close.
#include "host/common/windows/unique_handle.h"
#include "host/common/windows/windows_text.h"
#include "host/dos/windows/dos_windows.h"
#include "host/dos/windows/flush.h"

namespace host {

DosResult<std::wstring> DosWindows::landingOf(HANDLE handle, bool madeHere) {
  DWORD error = ERROR_SUCCESS;
  auto path = finalPathOf(handle, error);
  if (path && bounds_.hold(handle)) {
    return {std::move(*path), {}};
  }
  if (madeHere) {
    // Made through a link swapped in after the check: the new, empty file goes again.
    const UniqueHandle doomed(ReOpenFile(handle, DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         FILE_FLAG_DELETE_ON_CLOSE));
  }
  CloseHandle(handle);
  return {std::wstring{}, fail(DosError::accessDenied)};
}

DosStatus DosWindows::mayChangeEntry(const Place& where) {
  DWORD error = ERROR_SUCCESS;
  if (!bounds_.entryMayChange(wideOfUtf8(where.full()), error)) {
    return failOutOfBounds(error, HostCall::access);
  }
  return {};
}

DosStatus DosWindows::mayMakeEntryIn(const Place& where) {
  if (!bounds_.holdDirectory(wideOfUtf8(where.directory))) {
    return fail(DosError::accessDenied);
  }
  return {};
}

DosStatus DosWindows::mayWriteEntry(const Place& where) {
  if (where.hostName.empty()) {
    return mayMakeEntryIn(where);
  }
  if (const DosStatus changeable = mayChangeEntry(where); !changeable.ok()) {
    return changeable;
  }
  const DWORD attributes = GetFileAttributesW(wideOfUtf8(where.full()).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return failWin32(GetLastError(), HostCall::access);
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return fail(DosError::accessDenied);
  }
  return mayMakeEntryIn(where);
}

DosStatus DosWindows::failOutOfBounds(DWORD error, HostCall call) {
  if (error == ERROR_ACCESS_DENIED || error == ERROR_CANT_RESOLVE_FILENAME) {
    return fail(DosError::accessDenied);
  }
  return failWin32(error, call);
}

DosResult<Handle> DosWindows::createThroughLink(const std::wstring& link) {
  DWORD error = ERROR_SUCCESS;
  const auto target = bounds_.writeTarget(link, error);
  if (!target) {
    return {0, failOutOfBounds(error, HostCall::makeEntry)};
  }
  // Not through a link again: a name turned into one meanwhile exists, and the make fails.
  const HANDLE handle =
      CreateFileW(target->c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return {0, failWin32(GetLastError(), HostCall::makeEntry)};
  }
  auto landing = landingOf(handle, true);
  if (!landing.ok()) {
    return {0, landing.status};
  }
  return adopt(handle, Access::readWrite, std::move(landing.value), true);
}

DosStatus DosWindows::closeFlushed(OpenFile& file) {
  DWORD error = ERROR_SUCCESS;
  if (file.written) {
    error = flushFile(file.handle);
  }
  if (!CloseHandle(file.handle) && error == ERROR_SUCCESS) {
    error = GetLastError();
  }
  // An entry made and left empty (a file about to be opened again and written, as the run's
  // script is) is not worth a flush of its directory.
  if (error == ERROR_SUCCESS && file.created && file.written) {
    error = flushDirectoryOf(file.path);
  }
  if (error != ERROR_SUCCESS) {
    return failWin32(error, HostCall::access);
  }
  return {};
}

}  // namespace host
