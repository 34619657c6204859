#include "host/dos/windows/flush.h"

#include "host/common/windows/unique_handle.h"

namespace host {
namespace {

// What a file system says when it cannot flush this kind of handle.
bool cannotFlush(DWORD error) {
  return error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER ||
         error == ERROR_NOT_SUPPORTED;
}

}  // namespace

DWORD flushFile(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK || FlushFileBuffers(handle)) {
    return ERROR_SUCCESS;  // a console or a pipe holds nothing to flush
  }
  const DWORD error = GetLastError();
  return cannotFlush(error) ? ERROR_SUCCESS : error;
}

DWORD flushDirectoryOf(const std::wstring& path) {
  const std::size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos) {
    return ERROR_SUCCESS;
  }
  std::wstring directory = path.substr(0, slash);
  if (directory.ends_with(L':')) {
    directory += L'\\';  // "C:" alone would be the drive's current directory
  }
  // A flush needs write access to the handle; for a directory that is the right to add files,
  // which the run has where it has just made or replaced one.
  const UniqueHandle handle(CreateFileW(
      directory.c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) {
    return ERROR_SUCCESS;
  }
  if (FlushFileBuffers(handle.get())) {
    return ERROR_SUCCESS;
  }
  const DWORD error = GetLastError();
  return cannotFlush(error) || error == ERROR_ACCESS_DENIED ? ERROR_SUCCESS : error;
}

}  // namespace host
