#include "host/dos/windows/dos_windows.h"
#include "host/dos/windows/flush.h"
#include "host/dos/windows/host_entries.h"
#include "host/dos/windows/unique_handle.h"

namespace host {

DosStatus DosWindows::cutToNothing(OpenFile& file) {
  LARGE_INTEGER size{};
  const bool replacing = UniqueHandle::isValid(file.original);
  if (replacing || !GetFileSizeEx(file.handle, &size) || size.QuadPart == 0) {
    if (!SetEndOfFile(file.handle)) {
      return failWin32(GetLastError(), HostCall::write);
    }
    return {};
  }
  static unsigned serial = 0;
  const std::wstring directory = file.path.substr(0, file.path.rfind(L'\\'));
  const std::wstring beside = directory + L"\\.brixsel-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++serial) + L".tmp";
  const HANDLE fresh = CreateFileW(beside.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (fresh == INVALID_HANDLE_VALUE) {
    // No file can be made beside it (a directory that may not be written): cut in place.
    if (!SetEndOfFile(file.handle)) {
      return failWin32(GetLastError(), HostCall::write);
    }
    return {};
  }
  file.original = file.handle;
  file.handle = fresh;
  file.replacementPath = beside;
  return {};
}

DosStatus DosWindows::closeWritten(OpenFile& file) {
  if (!UniqueHandle::isValid(file.original)) {
    return closeFlushed(file);
  }
  // New contents that missed a write are incomplete; only a file flushed and closed cleanly
  // takes the name, and otherwise the old file stays as it was.
  DWORD error = file.writeFailure;
  if (error == ERROR_SUCCESS && FlushFileBuffers(file.handle) == 0) {
    error = GetLastError();
  }
  if (CloseHandle(file.handle) == 0 && error == ERROR_SUCCESS) {
    error = GetLastError();
  }
  CloseHandle(file.original);
  if (error == ERROR_SUCCESS && !MoveFileExW(file.replacementPath.c_str(), file.path.c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  } else if (error == ERROR_SUCCESS) {
    error = flushDirectoryOf(file.path);  // the rename itself on disk
  }
  if (error != ERROR_SUCCESS) {
    DeleteFileW(file.replacementPath.c_str());  // the old contents stay
    // A close reports what it lost, a full disk included: it is no short write.
    return failWin32(error, HostCall::access);
  }
  return {};
}

DosStatus DosWindows::close(Handle handle) {
  if (handle <= standardError) {
    return closeStandard(handle);
  }
  const auto found = files_.find(handle);
  if (found == files_.end()) {
    return fail(DosError::invalidHandle);
  }
  OpenFile file = std::move(found->second);
  files_.erase(found);
  return closeWritten(file);
}

}  // namespace host
