/*
 * Carries out DOS handle calls on Windows handles. Reading, writing, seeking, duplicating and the
 * device query first turn the DOS number into a host handle through hostHandle(), and fail with
 * invalidHandle when there is none. Numbers 0 to 2 stand for the process's standard handles and
 * normally have no entry in files_, so the access, printer and replacement rules apply only to
 * handles that adopt() entered there. Writes leave their marks, written and writeFailure, in the
 * entry for later calls to act on.
 */
#include <algorithm>
#include <limits>

#include "host/dos/windows/dos_windows.h"
#include "host/dos/windows/handle_io.h"
#include "host/dos/windows/unique_handle.h"
#include "host/dos/windows/win32_error_map.h"

namespace host {
namespace {

constexpr Handle firstFileHandle = 5;

}  // namespace

// None for a standard handle closed through DOS, although its host handle is still open, and for a
// number that is not in files_.
std::optional<HANDLE> DosWindows::hostHandle(Handle handle) const {
  if (handle <= standardError) {
    if (standardClosed_[handle]) {
      return std::nullopt;
    }
    return standardHandle(handle);
  }
  const auto found = files_.find(handle);
  if (found == files_.end()) {
    return std::nullopt;
  }
  return found->second.handle;
}

// Takes ownership of `handle`: it is stored in files_ or, when no number is left, closed here, so
// callers must not close it after a failure. The lowest free number is found by walking files_,
// which must run in ascending order: with 5, 6 and 8 taken, the count goes from 5 to 7, stops at
// 8, and 7 is given out.
DosResult<Handle> DosWindows::adopt(HANDLE handle, Access access, std::wstring path, bool created) {
  Handle number = firstFileHandle;
  for (const auto& [taken, file] : files_) {
    if (taken != number) {
      break;
    }
    ++number;
  }
  if (number == std::numeric_limits<Handle>::max()) {
    CloseHandle(handle);
    return failed<Handle>(fail(DosError::noFreeHandle));
  }
  OpenFile& file = files_[number];
  file.handle = handle;
  file.access = access;
  file.path = std::move(path);
  file.created = created;
  return {number, {}};
}

// Compares volume and file index instead of paths, so a file opened under another spelling or
// through a hard link is still recognised. An entry whose information cannot be read counts as no
// match.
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

DosResult<std::uint16_t> DosWindows::read(Handle handle, std::span<std::uint8_t> into) {
  const auto host = hostHandle(handle);
  if (!host) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  const auto found = files_.find(handle);
  if (found != files_.end() && found->second.access == Access::write) {
    return failed<std::uint16_t>(fail(DosError::accessDenied));
  }
  // The count goes back in 16 bits, so a larger buffer is filled only up to maxTransfer.
  const auto count = static_cast<DWORD>(std::min(into.size(), maxTransfer));
  DWORD got = 0;
  if (!ReadFile(*host, into.data(), count, &got, nullptr)) {
    const DWORD error = GetLastError();
    // The writer of a pipe has gone: the end of its data, as on Linux.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
      return {0, {}};
    }
    return failed<std::uint16_t>(failWin32(error, HostCall::access));
  }
  return {static_cast<std::uint16_t>(got), {}};
}

DosResult<std::uint16_t> DosWindows::write(Handle handle, std::span<const std::uint8_t> from) {
  const auto host = hostHandle(handle);
  if (!host) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  const auto found = files_.find(handle);
  if (found != files_.end() && found->second.access == Access::read) {
    return failed<std::uint16_t>(fail(DosError::accessDenied));
  }
  // Comes before the test for an empty write, so that nothing sent to the printer is taken for a
  // cut.
  if (found != files_.end() && found->second.printer) {
    return {print(from), {}};
  }
  if (from.empty()) {
    // A write of nothing cuts a file at its position; on a device it does nothing.
    if (GetFileType(*host) != FILE_TYPE_DISK) {
      return {0, {}};
    }
    // Moving by zero from the current position only reads it. At 0, a file from files_ goes to
    // cutToNothing(), which may replace it whole; at 100 of 300 bytes SetEndOfFile() keeps the
    // first 100. A standard handle is cut in place wherever it stands.
    LARGE_INTEGER position{};
    if (found != files_.end() &&
        SetFilePointerEx(*host, LARGE_INTEGER{}, &position, FILE_CURRENT) &&
        position.QuadPart == 0) {
      const DosStatus cut = cutToNothing(found->second);
      if (!cut.ok()) {
        return failed<std::uint16_t>(cut);
      }
      found->second.written = true;
      return {0, {}};
    }
    if (!SetEndOfFile(*host)) {
      return failed<std::uint16_t>(failWin32(GetLastError(), HostCall::write));
    }
    if (found != files_.end()) {
      found->second.written = true;
    }
    return {0, {}};
  }
  // Bytes lost to an earlier failure would leave a hole: the new contents stay refused.
  if (found != files_.end() && UniqueHandle::isValid(found->second.original) &&
      found->second.writeFailure != ERROR_SUCCESS) {
    return writeOutcome(0, dosConditionOfWin32(found->second.writeFailure, HostCall::write));
  }
  const std::size_t count = std::min(from.size(), maxTransfer);
  const auto [done, error] = writeAll(*host, from.data(), count);
  // A write can fail after some bytes went out, so both marks may be set by one call. The stored
  // error blocks further writes only while the file is being replaced; a file written in place may
  // be tried again.
  if (done > 0 && found != files_.end()) {
    found->second.written = true;
  }
  if (error != ERROR_SUCCESS && found != files_.end()) {
    found->second.writeFailure = error;
  }
  return writeOutcome(static_cast<std::uint16_t>(done),
                      error == ERROR_SUCCESS
                          ? std::nullopt
                          : std::optional(dosConditionOfWin32(error, HostCall::write)));
}

DosResult<std::uint32_t> DosWindows::seek(Handle handle, std::int32_t offset, SeekOrigin origin) {
  const auto host = hostHandle(handle);
  if (!host) {
    return failed<std::uint32_t>(fail(DosError::invalidHandle));
  }
  const DWORD method = origin == SeekOrigin::start     ? FILE_BEGIN
                       : origin == SeekOrigin::current ? FILE_CURRENT
                                                       : FILE_END;
  LARGE_INTEGER distance{};
  // The offset keeps its sign: -10 from the end of a 300-byte file gives position 290.
  distance.QuadPart = offset;
  LARGE_INTEGER position{};
  if (SetFilePointerEx(*host, distance, &position, method) == 0) {
    // Saved before GetFileType(), which sets the last error itself.
    const DWORD error = GetLastError();
    // A console or a pipe has no position; DOS's call succeeds all the same.
    if (GetFileType(*host) != FILE_TYPE_DISK) {
      return {0, {}};
    }
    return failed<std::uint32_t>(failWin32(error, HostCall::access));
  }
  return {static_cast<std::uint32_t>(position.QuadPart), {}};
}

// The copy has a number of its own but shares the file position with its source, as Windows
// duplicates do: a seek through one moves the other.
DosResult<Handle> DosWindows::duplicateHandle(Handle handle) {
  const auto host = hostHandle(handle);
  if (!host) {
    return failed<Handle>(fail(DosError::invalidHandle));
  }
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (DuplicateHandle(GetCurrentProcess(), *host, GetCurrentProcess(), &copy, 0, FALSE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    return failed<Handle>(failWin32(GetLastError(), HostCall::access));
  }
  const auto found = files_.find(handle);
  const Access access = found != files_.end()     ? found->second.access
                        : handle == standardInput ? Access::read
                                                  : Access::write;
  const bool printer = found != files_.end() && found->second.printer;
  // adopt() closes the copy itself when no number is free. It does not know about printers, so
  // that mark is carried over afterwards; without it, writes to the duplicate would bypass
  // print().
  auto duplicated =
      adopt(copy, access, found != files_.end() ? found->second.path : std::wstring{});
  if (duplicated.ok()) {
    files_[duplicated.value].printer = printer;
  }
  return duplicated;
}

// Only 0, 1 and 2 can be targets. The order matters: `source` may itself be an earlier copy, even
// the one being replaced, so that one is closed only after it has been duplicated and the new
// handle installed. If either step fails, the old standard handle stays in use.
DosStatus DosWindows::forceDuplicateHandle(Handle source, Handle target) {
  const auto host = hostHandle(source);
  if (!host || target > standardError) {
    return fail(DosError::invalidHandle);
  }
  // The standard handle becomes an inheritable copy, so that a program started next gets it.
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (DuplicateHandle(GetCurrentProcess(), *host, GetCurrentProcess(), &copy, 0, TRUE,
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
  // A standard handle that was closed through DOS becomes usable again by being redirected.
  standardClosed_[target] = false;
  return {};
}

DosResult<std::uint16_t> DosWindows::deviceInformation(Handle handle) {
  const auto host = hostHandle(handle);
  if (!host) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  DWORD mode = 0;
  const DWORD type = GetFileType(*host);
  // NUL is a character device too; only a console answers GetConsoleMode(). NUL and pipes
  // therefore fall through to the plain device bit below.
  if (type == FILE_TYPE_CHAR && GetConsoleMode(*host, &mode)) {
    return {
        static_cast<std::uint16_t>(device::isDevice | device::consoleInput | device::consoleOutput),
        {}};
  }
  if (type == FILE_TYPE_DISK) {
    return {0, {}};  // a file; DOS's drive number bits stay 0
  }
  return {device::isDevice, {}};
}

// Bypasses hostHandle(), so text still appears after the program has closed handle 1, and it
// follows a redirection made by forceDuplicateHandle(). A failed write goes unreported, as there
// is no status to return.
void DosWindows::directConsoleOutput(std::string_view bytes) {
  writeAll(GetStdHandle(STD_OUTPUT_HANDLE), reinterpret_cast<const std::uint8_t*>(bytes.data()),
           bytes.size());
}

}  // namespace host
