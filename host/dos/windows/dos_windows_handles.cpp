#include <limits>

#include "host/dos/windows/dos_windows.h"
#include "host/dos/windows/handle_io.h"
#include "host/common/windows/unique_handle.h"
#include "host/dos/windows/win32_error_map.h"

namespace host {
namespace {

constexpr Handle firstFileHandle = 5;

}  // namespace

HANDLE DosWindows::hostHandle(Handle handle) const {
  if (handle <= standardError) {
    return standardHandle(handle);
  }
  return files_.find(handle)->handle;
}

Access DosWindows::standardAccess(Handle handle) const {
  return handle == standardInput ? Access::read : Access::write;
}

DosResult<Handle> DosWindows::adopt(HANDLE handle, Access access, std::wstring path, bool created) {
  const Handle number = files_.lowestFree(firstFileHandle);
  if (number == std::numeric_limits<Handle>::max()) {
    CloseHandle(handle);
    return failed<Handle>(fail(DosError::noFreeHandle));
  }
  OpenFile file;
  file.handle = handle;
  file.access = access;
  file.path = std::move(path);
  file.created = created;
  files_.add(number, std::move(file));
  return {number, {}};
}

bool DosWindows::isOpenHere(const BY_HANDLE_FILE_INFORMATION& file) const {
  for (const auto& [handle, opened] : files_) {
    // A file being replaced is open here by its old handle.
    const HANDLE host = UniqueHandle::isValid(opened.original) ? opened.original : opened.handle;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(host, &information) &&
        information.dwVolumeSerialNumber == file.dwVolumeSerialNumber &&
        information.nFileIndexHigh == file.nFileIndexHigh &&
        information.nFileIndexLow == file.nFileIndexLow) {
      return true;
    }
  }
  return false;
}

DosResult<std::uint16_t> DosWindows::readHandle(Handle handle, std::span<std::uint8_t> into) {
  DWORD got = 0;
  if (!ReadFile(hostHandle(handle), into.data(), static_cast<DWORD>(into.size()), &got, nullptr)) {
    const DWORD error = GetLastError();
    // The writer of a pipe has gone: the end of its data, as on Linux.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
      return {0, {}};
    }
    return failed<std::uint16_t>(failWin32(error, HostCall::access));
  }
  return {static_cast<std::uint16_t>(got), {}};
}

DosResult<std::uint16_t> DosWindows::writeHandle(Handle handle,
                                                 std::span<const std::uint8_t> from) {
  const HANDLE host = hostHandle(handle);
  OpenFile* file = files_.find(handle);
  if (from.empty()) {
    return cutAtPosition(host, file);
  }
  // Bytes lost to an earlier failure would leave a hole: the new contents stay refused.
  if (file != nullptr && UniqueHandle::isValid(file->original) &&
      file->writeFailure != ERROR_SUCCESS) {
    return writeOutcome(0, dosConditionOfWin32(file->writeFailure, HostCall::write));
  }
  const auto [done, error] = writeAll(host, from.data(), from.size());
  if (done > 0 && file != nullptr) {
    file->written = true;
  }
  if (error != ERROR_SUCCESS && file != nullptr) {
    file->writeFailure = error;
  }
  return writeOutcome(static_cast<std::uint16_t>(done),
                      error == ERROR_SUCCESS
                          ? std::nullopt
                          : std::optional(dosConditionOfWin32(error, HostCall::write)));
}

DosResult<std::uint16_t> DosWindows::cutAtPosition(HANDLE host, OpenFile* file) {
  // A write of nothing cuts a file at its position; on a device it does nothing.
  if (GetFileType(host) != FILE_TYPE_DISK) {
    return {0, {}};
  }
  LARGE_INTEGER position{};
  if (file != nullptr && SetFilePointerEx(host, LARGE_INTEGER{}, &position, FILE_CURRENT) &&
      position.QuadPart == 0) {
    const DosStatus cut = cutToNothing(*file);
    if (!cut.ok()) {
      return failed<std::uint16_t>(cut);
    }
    file->written = true;
    return {0, {}};
  }
  if (!SetEndOfFile(host)) {
    return failed<std::uint16_t>(failWin32(GetLastError(), HostCall::write));
  }
  if (file != nullptr) {
    file->written = true;
  }
  return {0, {}};
}

DosResult<std::uint32_t> DosWindows::seekHandle(Handle handle, std::int32_t offset,
                                                SeekOrigin origin) {
  const HANDLE host = hostHandle(handle);
  const DWORD method = origin == SeekOrigin::start     ? FILE_BEGIN
                       : origin == SeekOrigin::current ? FILE_CURRENT
                                                       : FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER position{};
  if (SetFilePointerEx(host, distance, &position, method) == 0) {
    const DWORD error = GetLastError();
    // A console or a pipe has no position; DOS's call succeeds all the same.
    if (GetFileType(host) != FILE_TYPE_DISK) {
      return {0, {}};
    }
    return failed<std::uint32_t>(failWin32(error, HostCall::access));
  }
  return {static_cast<std::uint32_t>(position.QuadPart), {}};
}

DosResult<Handle> DosWindows::duplicateOpenHandle(Handle handle, Access access) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (DuplicateHandle(GetCurrentProcess(), hostHandle(handle), GetCurrentProcess(), &copy, 0, FALSE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    return failed<Handle>(failWin32(GetLastError(), HostCall::access));
  }
  const OpenFile* file = files_.find(handle);
  return adopt(copy, access, file != nullptr ? file->path : std::wstring{});
}

DosStatus DosWindows::redirectStandardHandle(Handle source, Handle target) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (DuplicateHandle(GetCurrentProcess(), hostHandle(source), GetCurrentProcess(), &copy, 0, TRUE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    return failWin32(GetLastError(), HostCall::access);
  }
  const DWORD which = target == standardInput    ? STD_INPUT_HANDLE
                      : target == standardOutput ? STD_OUTPUT_HANDLE
                                                 : STD_ERROR_HANDLE;
  if (SetStdHandle(which, copy) == 0) {
    const DWORD error = GetLastError();
    CloseHandle(copy);
    return failWin32(error, HostCall::access);
  }
  // The copy an earlier redirection made is nobody's now: left open, it would keep its file
  // open (and undeletable) for the rest of the process.
  if (standardCopies_[target] != nullptr) {
    CloseHandle(standardCopies_[target]);
  }
  standardCopies_[target] = copy;
  return {};
}

DosResult<std::uint16_t> DosWindows::deviceInformationOf(Handle handle) {
  const HANDLE host = hostHandle(handle);
  DWORD mode = 0;
  const DWORD type = GetFileType(host);
  if (type == FILE_TYPE_CHAR && GetConsoleMode(host, &mode)) {
    return {
        static_cast<std::uint16_t>(device::isDevice | device::consoleInput | device::consoleOutput),
        {}};
  }
  if (type == FILE_TYPE_DISK) {
    return {0, {}};  // a file; DOS's drive number bits stay 0
  }
  return {device::isDevice, {}};
}

void DosWindows::directConsoleOutput(std::string_view bytes) {
  writeAll(GetStdHandle(STD_OUTPUT_HANDLE), reinterpret_cast<const std::uint8_t*>(bytes.data()),
           bytes.size());
}

}  // namespace host
