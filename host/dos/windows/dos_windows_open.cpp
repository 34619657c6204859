/*
 * Opens and creates host files and devices for DOS. Each request becomes a Win32 handle first, and
 * adopt then turns that into the DOS handle returned. Files reached by a path for writing are
 * checked through landingOf once they are open, since a name can be made a link between lookup and
 * open. landingOf closes the handle it refuses, so a caller must not close it again; on success it
 * yields the resolved path, which goes to adopt.
 */
#include "host/dos/windows/dos_windows.h"
#include "host/dos/windows/handle_io.h"
#include "host/dos/windows/host_entries.h"
#include "host/dos/windows/unique_handle.h"
#include "host/dos/windows/windows_text.h"

namespace host {
namespace {

std::uint16_t code(DosError error) { return static_cast<std::uint16_t>(error); }

}  // namespace

DosResult<Handle> DosWindows::openDevice(dos_names::Device device, Access access) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (device == dos_names::Device::console) {
    // Only plain read access gets the console's input; write and readWrite both get its output.
    const bool reading = access == Access::read;
    handle = CreateFileW(reading ? L"CONIN$" : L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      // No console (a scheduled task): the console is what standard input and output are.
      const HANDLE standard = GetStdHandle(reading ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
      // A duplicate, so that closing the DOS handle later leaves the process's own standard handle
      // open.
      if (standard == nullptr || standard == INVALID_HANDLE_VALUE ||
          DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &handle, 0, FALSE,
                          DUPLICATE_SAME_ACCESS) == 0) {
        handle = INVALID_HANDLE_VALUE;
      }
    }
  } else {
    // Every device but the console opens NUL; the printer differs only by the flag set below, once
    // adopt has made its entry in files_.
    handle =
        CreateFileW(L"NUL", desiredAccess(access), shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    return failed<Handle>(failWin32(GetLastError(), HostCall::access));
  }
  auto opened = adopt(handle, access, std::wstring{});
  if (opened.ok() && device == dos_names::Device::printer) {
    files_[opened.value].printer = true;
  }
  return opened;
}

DosResult<Handle> DosWindows::openEntry(const Place& where, Access access) {
  const std::wstring full = wideOfUtf8(where.full());
  const auto found = hostAttributes(full);
  if (!found) {
    return failed<Handle>(failWin32(GetLastError(), HostCall::access));
  }
  const bool writing = access != Access::read;
  // Reading a read-only file goes on; opening the same file for write or readWrite ends here.
  if (isDirectory(*found) || (writing && isReadOnly(*found))) {
    return failed<Handle>(fail(DosError::accessDenied));
  }
  HANDLE handle = CreateFileW(full.c_str(), desiredAccess(access), shareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return failed<Handle>(failWin32(GetLastError(), HostCall::access));
  }
  if (!writing) {
    // Checked at the handle, before its first read: a link swapped in after the lookup is caught.
    if (!bounds_.holdForReading(handle)) {
      // Closed here because holdForReading, unlike landingOf, leaves a refused handle open.
      CloseHandle(handle);
      return failed<Handle>(fail(DosError::accessDenied));
    }
    return adopt(handle, access, full);
  }
  auto landing = landingOf(handle);
  if (!landing.ok()) {
    return failed<Handle>(landing.status);
  }
  return adopt(handle, access, std::move(landing.value));
}

// Opens with OPEN_EXISTING, which leaves the contents alone, and cuts only as the last step, so
// that a refusal on the way costs the file nothing.
DosResult<Handle> DosWindows::createOver(const Place& where, std::uint8_t /*attrs*/) {
  // An existing file is cut to nothing, as long as it may be written.
  const std::wstring full = wideOfUtf8(where.full());
  const auto found = hostAttributes(full);
  if (found && (isDirectory(*found) || isReadOnly(*found))) {
    return failed<Handle>(fail(DosError::accessDenied));
  }
  UniqueHandle handle(CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    // The attributes are the link's own, while the open follows it: found, yet "not found" on
    // opening, means a link whose target is missing. The target is then made instead.
    if (found && (*found & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
      return createThroughLink(full);
    }
    return failed<Handle>(failWin32(error, HostCall::access));
  }
  auto landing = landingOf(handle.get());
  if (!landing.ok()) {
    handle.release();  // closed by landingOf
    return failed<Handle>(landing.status);
  }
  // Another name (a link) of a file open here must not empty it under the handle that is
  // reading it.
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle.get(), &information) && isOpenHere(information)) {
    return failed<Handle>(fail(DosError::accessDenied, code(DosError::sharingViolation)));
  }
  // The resolved path matters here: closeWritten may rename a replacement over it, and with the
  // link's name that would replace the link and not the file it leads to.
  auto adopted = adopt(handle.release(), Access::readWrite, std::move(landing.value));
  if (!adopted.ok()) {
    return adopted;
  }
  // Needs the entry in files_ itself, not a copy: for a file with contents, cutToNothing may put a
  // fresh file's handle in its place and keep the old one in original until close. An empty file
  // is cut in place.
  const DosStatus cut = cutToNothing(files_[adopted.value]);
  if (!cut.ok()) {
    // A cut fails only when done in place, with no replacement begun, so this close renames
    // nothing over the file.
    close(adopted.value);
    return failed<Handle>(cut);
  }
  return adopted;
}

DosResult<Handle> DosWindows::createEntry(const Place& where, const std::string& name,
                                          std::uint8_t attrs) {
  const std::wstring directory = wideOfUtf8(where.directory);
  const std::wstring full = directory + L'\\' + wideOfDosBytes(name);
  if (!bounds_.holdDirectory(directory)) {
    return failed<Handle>(fail(DosError::accessDenied));
  }
  // Only the read-only bit reaches the host; hidden or system in attrs are dropped. Windows
  // applies read-only to later opens, so this handle can still write.
  const DWORD hostAttributesWanted =
      (attrs & attribute::readOnly) != 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  // CREATE_NEW fails if the name already exists, so this path never empties a file.
  HANDLE handle = CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr,
                              CREATE_NEW, hostAttributesWanted, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return failed<Handle>(failWin32(GetLastError(), HostCall::makeEntry, directory));
  }
  // With true, landingOf also deletes the new file when it lies out of bounds.
  auto landing = landingOf(handle, true);
  if (!landing.ok()) {
    return failed<Handle>(landing.status);
  }
  return adopt(handle, Access::readWrite, std::move(landing.value), true);
}

DosResult<Handle> DosWindows::createTemporary() {
  wchar_t directory[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  // Given 0 as its number, GetTempFileNameW picks an unused name and makes an empty file to claim
  // it. The open below therefore has to accept an existing file, and a failed open has to delete
  // it.
  if (GetTempPathW(MAX_PATH + 1, directory) == 0 ||
      GetTempFileNameW(directory, L"bxs", 0, name) == 0) {
    return failed<Handle>(failWin32(GetLastError(), HostCall::makeEntry));
  }
  // Gone with its last handle, as a pipe's file of no name is on Linux.
  HANDLE file =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Saved first, since DeleteFileW may change the last error.
    const DWORD error = GetLastError();
    DeleteFileW(name);
    return failed<Handle>(failWin32(error, HostCall::makeEntry));
  }
  return adopt(file, Access::readWrite, name);
}

}  // namespace host
