#include "host/dos/windows/dos_windows.h"

#include <algorithm>
#include <limits>

#include "host/common/windows/unique_handle.h"
#include "host/common/windows/windows_text.h"
#include "host/dos/host_directories.h"
#include "host/dos/windows/flush.h"
#include "host/dos/windows/win32_error_map.h"

namespace host {
namespace {

constexpr std::size_t maxTransfer = std::numeric_limits<std::uint16_t>::max();
constexpr Handle firstFileHandle = 5;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::uint16_t code(DosError error) { return static_cast<std::uint16_t>(error); }

bool isDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool isReadOnly(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_READONLY) != 0; }

std::optional<DWORD> hostAttributes(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return std::nullopt;
  }
  return attributes;
}

std::uint8_t dosAttributesOf(DWORD attributes) {
  std::uint8_t dos = attribute::normal;
  if (isDirectory(attributes)) {
    dos |= attribute::directory;
  }
  if (isReadOnly(attributes)) {
    dos |= attribute::readOnly;
  }
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
    dos |= attribute::hidden;
  }
  if ((attributes & FILE_ATTRIBUTE_SYSTEM) != 0) {
    dos |= attribute::system;
  }
  return dos;
}

std::uint32_t sizeOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow) {
  if (isDirectory(attributes) || sizeHigh != 0) {
    return sizeHigh != 0 ? std::numeric_limits<std::uint32_t>::max() : 0;
  }
  return sizeLow;
}

// DOS packs a time stamp in local time.
std::pair<std::uint16_t, std::uint16_t> dosTimestamp(const FILETIME& written) {
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (!FileTimeToSystemTime(&written, &universal) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    return {0, 0};
  }
  return packDosTimestamp(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                          local.wSecond);
}

HostEntry hostEntryOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written) {
  const auto [date, time] = dosTimestamp(written);
  return HostEntry{dosAttributesOf(attributes), sizeOf(attributes, sizeHigh, sizeLow), date, time};
}

DWORD desiredAccess(Access access) {
  switch (access) {
    case Access::read:
      return GENERIC_READ;
    case Access::write:
      return GENERIC_WRITE;
    case Access::readWrite:
      return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

// The DOS name (upper case) of a host entry; none for names DOS cannot see.
std::optional<std::string> dosNameOf(const wchar_t* hostName) {
  const auto bytes = dosBytesOfWide(hostName);
  if (!bytes || !dos_names::isValidName(*bytes)) {
    return std::nullopt;
  }
  return dos_names::toUpper(*bytes);
}

class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      FindClose(handle_);
    }
  }
  [[nodiscard]] HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The name under which DOS sees an entry: its own when that is an 8.3 name, else the short name
// the volume gave it (as DOS programs were always given them), else none; with the host name to
// reach it by, which for a short name is the short name itself.
struct SeenName {
  std::string dosName;
  std::wstring hostName;
};
std::optional<SeenName> seenName(const WIN32_FIND_DATAW& entry) {
  if (const auto own = dosNameOf(entry.cFileName)) {
    return SeenName{*own, entry.cFileName};
  }
  // A name that begins with a dot is the host's or the program's own (.brixsel.lock, a counter
  // being replaced): no DOS name at all, whatever short name the volume gave it.
  if (entry.cAlternateFileName[0] == L'\0' || entry.cFileName[0] == L'.') {
    return std::nullopt;
  }
  if (const auto alternate = dosNameOf(entry.cAlternateFileName)) {
    return SeenName{*alternate, entry.cAlternateFileName};
  }
  return std::nullopt;
}

// Calls `visit` for every entry of `directory`; false when it cannot be listed.
template <typename Visit>
bool forEachEntry(const std::wstring& directory, const Visit& visit) {
  WIN32_FIND_DATAW entry{};
  const FindHandle find(FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoStandard, &entry,
                                         FindExSearchNameMatch, nullptr, 0));
  if (find.get() == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  do {
    visit(entry);
  } while (FindNextFileW(find.get(), &entry));
  return true;
}

// Writes every byte unless the host refuses; the count written and the error that stopped it.
std::pair<std::size_t, DWORD> writeAll(HANDLE handle, const std::uint8_t* bytes,
                                       std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes + done, static_cast<DWORD>(count - done), &written, nullptr)) {
      return {done, GetLastError()};
    }
    if (written == 0) {
      return {done, ERROR_DISK_FULL};
    }
    done += written;
  }
  return {done, ERROR_SUCCESS};
}

HANDLE standardHandle(Handle handle) {
  switch (handle) {
    case standardInput:
      return GetStdHandle(STD_INPUT_HANDLE);
    case standardOutput:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    default:
      return GetStdHandle(STD_ERROR_HANDLE);
  }
}

}  // namespace

std::optional<std::wstring> findHostEntry(const std::wstring& directory, const std::string& upper) {
  WIN32_FIND_DATAW entry{};
  // The standard level: the basic one leaves the short name out.
  const FindHandle find(FindFirstFileExW((directory + L'\\' + wideOfDosBytes(upper)).c_str(),
                                         FindExInfoStandard, &entry, FindExSearchNameMatch, nullptr,
                                         0));
  if (find.get() == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  const auto seen = seenName(entry);
  if (!seen || seen->dosName != upper) {
    return std::nullopt;
  }
  return seen->hostName;
}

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

DosStatus DosWindows::failWin32(DWORD error, HostCall call, const std::wstring& directory) {
  const auto found = directory.empty() ? std::optional<DWORD>{} : hostAttributes(directory);
  const bool directoryExists = directory.empty() || (found && isDirectory(*found));
  return fail(dosConditionOfWin32(error, call, directoryExists));
}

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

bool DosWindows::isHostShell(std::string_view comspec) const {
  const std::string value = dos_names::toUpper(comspec);
  return value.ends_with("\\CMD.EXE") || value == "CMD.EXE";
}

DosResult<std::optional<std::string>> DosWindows::findEntry(const std::string& directory,
                                                            const dos_names::Component& name) {
  const auto found = findHostEntry(wideOfUtf8(directory), name.upper);
  if (!found) {
    return {std::nullopt, {}};
  }
  return {utf8OfWide(*found), {}};
}

bool DosWindows::listDirectory(
    const std::string& directory,
    const std::function<void(const std::string&, const std::string&, const HostEntry&)>& visit) {
  return forEachEntry(wideOfUtf8(directory), [&](const WIN32_FIND_DATAW& entry) {
    const auto seen = seenName(entry);
    if (!seen) {
      return;
    }
    visit(seen->dosName, utf8OfWide(seen->hostName),
          hostEntryOf(entry.dwFileAttributes, entry.nFileSizeHigh, entry.nFileSizeLow,
                      entry.ftLastWriteTime));
  });
}

std::optional<HostEntry> DosWindows::entryAt(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wideOfUtf8(path).c_str(), GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  return hostEntryOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                     data.ftLastWriteTime);
}

bool DosWindows::isDirectoryEntry(const std::string& path) {
  const auto found = hostAttributes(wideOfUtf8(path));
  return found && isDirectory(*found);
}

std::optional<FileIdentity> DosWindows::programIdentity(const std::string& path) {
  const UniqueHandle file(CreateFileW(wideOfUtf8(path).c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &information) ||
      isDirectory(information.dwFileAttributes)) {
    return std::nullopt;
  }
  return FileIdentity{
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

DosResult<Handle> DosWindows::openDevice(dos_names::Device device, Access access) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (device == dos_names::Device::console) {
    const bool reading = access == Access::read;
    handle = CreateFileW(reading ? L"CONIN$" : L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      // No console (a scheduled task): the console is what standard input and output are.
      const HANDLE standard = GetStdHandle(reading ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
      if (standard == nullptr || standard == INVALID_HANDLE_VALUE ||
          DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &handle, 0, FALSE,
                          DUPLICATE_SAME_ACCESS) == 0) {
        handle = INVALID_HANDLE_VALUE;
      }
    }
  } else {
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
  auto adopted = adopt(handle.release(), Access::readWrite, std::move(landing.value));
  if (!adopted.ok()) {
    return adopted;
  }
  const DosStatus cut = cutToNothing(files_[adopted.value]);
  if (!cut.ok()) {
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
  const DWORD hostAttributesWanted =
      (attrs & attribute::readOnly) != 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  HANDLE handle = CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr,
                              CREATE_NEW, hostAttributesWanted, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return failed<Handle>(failWin32(GetLastError(), HostCall::makeEntry, directory));
  }
  auto landing = landingOf(handle, true);
  if (!landing.ok()) {
    return failed<Handle>(landing.status);
  }
  return adopt(handle, Access::readWrite, std::move(landing.value), true);
}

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

DosResult<std::uint64_t> DosWindows::freeBytes(const std::string& hostRoot) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(wideOfUtf8(hostRoot).c_str(), &available, nullptr, nullptr)) {
    return failed<std::uint64_t>(failWin32(GetLastError(), HostCall::access));
  }
  return {available.QuadPart, {}};
}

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

DosResult<std::uint16_t> DosWindows::read(Handle handle, std::span<std::uint8_t> into) {
  const auto host = hostHandle(handle);
  if (!host) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  const auto found = files_.find(handle);
  if (found != files_.end() && found->second.access == Access::write) {
    return failed<std::uint16_t>(fail(DosError::accessDenied));
  }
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
  if (found != files_.end() && found->second.printer) {
    return {print(from), {}};
  }
  if (from.empty()) {
    // A write of nothing cuts a file at its position; on a device it does nothing.
    if (GetFileType(*host) != FILE_TYPE_DISK) {
      return {0, {}};
    }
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

DosResult<std::uint32_t> DosWindows::seek(Handle handle, std::int32_t offset, SeekOrigin origin) {
  const auto host = hostHandle(handle);
  if (!host) {
    return failed<std::uint32_t>(fail(DosError::invalidHandle));
  }
  const DWORD method = origin == SeekOrigin::start     ? FILE_BEGIN
                       : origin == SeekOrigin::current ? FILE_CURRENT
                                                       : FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER position{};
  if (SetFilePointerEx(*host, distance, &position, method) == 0) {
    const DWORD error = GetLastError();
    // A console or a pipe has no position; DOS's call succeeds all the same.
    if (GetFileType(*host) != FILE_TYPE_DISK) {
      return {0, {}};
    }
    return failed<std::uint32_t>(failWin32(error, HostCall::access));
  }
  return {static_cast<std::uint32_t>(position.QuadPart), {}};
}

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
  auto duplicated =
      adopt(copy, access, found != files_.end() ? found->second.path : std::wstring{});
  if (duplicated.ok()) {
    files_[duplicated.value].printer = printer;
  }
  return duplicated;
}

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
  standardClosed_[target] = false;
  return {};
}

DosResult<Handle> DosWindows::createTemporary() {
  wchar_t directory[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH + 1, directory) == 0 ||
      GetTempFileNameW(directory, L"bxs", 0, name) == 0) {
    return failed<Handle>(failWin32(GetLastError(), HostCall::makeEntry));
  }
  // Gone with its last handle, as a pipe's file of no name is on Linux.
  HANDLE file =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    DeleteFileW(name);
    return failed<Handle>(failWin32(error, HostCall::makeEntry));
  }
  return adopt(file, Access::readWrite, name);
}

DosResult<std::uint16_t> DosWindows::deviceInformation(Handle handle) {
  const auto host = hostHandle(handle);
  if (!host) {
    return failed<std::uint16_t>(fail(DosError::invalidHandle));
  }
  DWORD mode = 0;
  const DWORD type = GetFileType(*host);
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

void DosWindows::directConsoleOutput(std::string_view bytes) {
  writeAll(GetStdHandle(STD_OUTPUT_HANDLE), reinterpret_cast<const std::uint8_t*>(bytes.data()),
           bytes.size());
}

std::unique_ptr<HostDos> openHostDos(DriveTable drives, ProgramRunner& programs) {
  auto dos = std::make_unique<DosWindows>(std::move(drives));
  dos->startProgramsWith(programs);
  return dos;
}

}  // namespace host
