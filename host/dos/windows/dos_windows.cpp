#include "host/dos/windows/dos_windows.h"

#include <algorithm>
#include <limits>

#include "host/dos/dos_path.h"
#include "host/dos/host_directories.h"
#include "host/dos/windows/unique_handle.h"
#include "host/dos/windows/win32_error_map.h"
#include "host/dos/windows/windows_text.h"
#include "host/process/program_exec.h"
#include "host/terminal/keyboard.h"

namespace host {
namespace {

constexpr std::size_t maxTransfer = std::numeric_limits<std::uint16_t>::max();
constexpr Handle firstFileHandle = 5;
constexpr std::string_view comspecPrefix = "COMSPEC=";
constexpr std::string_view defaultComspec = "COMSPEC=Z:\\COMMAND.COM";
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

std::uint32_t sizeOf(const WIN32_FIND_DATAW& entry) {
  if (isDirectory(entry.dwFileAttributes) || entry.nFileSizeHigh != 0) {
    return entry.nFileSizeHigh != 0 ? std::numeric_limits<std::uint32_t>::max() : 0;
  }
  return entry.nFileSizeLow;
}

// DOS packs a time stamp into two words, in local time, and knows no year before 1980 or
// after 2107.
std::pair<std::uint16_t, std::uint16_t> dosTimestamp(const FILETIME& written) {
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (!FileTimeToSystemTime(&written, &universal) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    return {0, 0};
  }
  const int year = std::clamp(static_cast<int>(local.wYear), 1980, 2107) - 1980;
  const auto date = static_cast<std::uint16_t>((year << 9) | (local.wMonth << 5) | local.wDay);
  const auto time =
      static_cast<std::uint16_t>((local.wHour << 11) | (local.wMinute << 5) | (local.wSecond / 2));
  return {date, time};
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

// Calls `visit` for every entry of `directory`; false when it cannot be listed.
template <typename Visit>
bool forEachEntry(const std::wstring& directory, const Visit& visit) {
  WIN32_FIND_DATAW entry{};
  const FindHandle find(FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoBasic, &entry,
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

// The host's COMSPEC names its own cmd.exe, which is no DOS interpreter and no DOS path.
bool isHostShell(std::string_view entry) {
  const std::string value = dos_names::toUpper(entry.substr(comspecPrefix.size()));
  return value.ends_with("\\CMD.EXE") || value == "CMD.EXE";
}

}  // namespace

std::optional<std::wstring> findHostEntry(const std::wstring& directory, const std::string& upper) {
  WIN32_FIND_DATAW entry{};
  const FindHandle find(FindFirstFileExW((directory + L'\\' + wideOfDosBytes(upper)).c_str(),
                                         FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                         0));
  if (find.get() == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  // Windows also finds a long name by its generated short one: that entry is no 8.3 name.
  const auto dosName = dosNameOf(entry.cFileName);
  if (!dosName || *dosName != upper) {
    return std::nullopt;
  }
  return std::wstring(entry.cFileName);
}

DosWindows::DosWindows(DriveTable drives) : drives_(std::move(drives)) {}

DosWindows::~DosWindows() {
  for (const auto& [handle, file] : files_) {
    CloseHandle(file.handle);
    if (UniqueHandle::isValid(file.original)) {
      CloseHandle(file.original);
      DeleteFileW(file.replacementPath.c_str());  // an unfinished replacement: the old stays
    }
  }
}

std::vector<std::string> DosWindows::environment() {
  std::vector<std::string> entries;
  for (std::string& entry : processEnvironment()) {
    if (entry.starts_with(comspecPrefix) && isHostShell(entry)) {
      continue;
    }
    entries.push_back(std::move(entry));
  }
  const bool hasComspec = std::any_of(entries.begin(), entries.end(), [](const std::string& entry) {
    return entry.starts_with(comspecPrefix);
  });
  if (!hasComspec) {
    entries.emplace_back(defaultComspec);
  }
  return entries;
}

DosStatus DosWindows::fail(DosError error, std::uint16_t extended) {
  extendedError_ = extended != 0 ? extended : code(error);
  return DosStatus{error};
}

DosStatus DosWindows::fail(const DosCondition& condition) {
  extendedError_ = condition.extendedError;
  return condition.status;
}

DosStatus DosWindows::failWin32(DWORD error, HostCall call, const std::wstring& directory) {
  const auto found = directory.empty() ? std::optional<DWORD>{} : hostAttributes(directory);
  const bool directoryExists = directory.empty() || (found && isDirectory(*found));
  return fail(dosConditionOfWin32(error, call, directoryExists));
}

DosResult<std::wstring> DosWindows::walkDirectories(
    std::uint8_t drive, const std::vector<dos_names::Component>& components, std::size_t count) {
  std::wstring directory = wideOfUtf8(drives_.hostRoot(drive));
  if (directory.ends_with(L'\\')) {
    directory.pop_back();  // a drive's root: "C:\" becomes "C:", to take "\NAME"
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto name = findHostEntry(directory, components[i].upper);
    const auto found = name ? hostAttributes(directory + L'\\' + *name) : std::nullopt;
    if (!found || !isDirectory(*found)) {
      return failed<std::wstring>(fail(DosError::pathNotFound));
    }
    directory += L'\\';
    directory += *name;
  }
  return {std::move(directory), {}};
}

DosResult<DosWindows::Place> DosWindows::locate(std::string_view path, bool wildcards) {
  auto parsed = parseDosPath(path, drives_, wildcards);
  if (!parsed.ok()) {
    return failed<Place>(fail(parsed.status.error));
  }
  const auto& components = parsed.value.components;
  if (components.empty()) {
    return failed<Place>(fail(DosError::accessDenied));  // the root directory itself
  }
  auto directory = walkDirectories(parsed.value.drive, components, components.size() - 1);
  if (!directory.ok()) {
    return failed<Place>(directory.status);
  }
  Place place;
  place.drive = parsed.value.drive;
  place.directory = std::move(directory.value);
  place.leaf = components.back();
  if (!dos_names::hasWildcard(place.leaf.upper)) {
    place.hostName = findHostEntry(place.directory, place.leaf.upper).value_or(L"");
  }
  return {std::move(place), {}};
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

DosResult<Handle> DosWindows::adopt(HANDLE handle, Access access, std::wstring path) {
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

DosResult<Handle> DosWindows::open(std::string_view path, Access access) {
  if (access != Access::read && access != Access::write && access != Access::readWrite) {
    return failed<Handle>(fail(DosError::invalidAccess));
  }
  auto place = locate(path);
  if (!place.ok()) {
    return failed<Handle>(place.status);
  }
  if (place.value.hostName.empty()) {
    return failed<Handle>(fail(DosError::fileNotFound));
  }
  const std::wstring full = place.value.full();
  const auto found = hostAttributes(full);
  if (!found) {
    return failed<Handle>(failWin32(GetLastError(), HostCall::access));
  }
  const bool writing = access != Access::read;
  if (isDirectory(*found) ||
      (writing && (isReadOnly(*found) || drives_.isReadOnly(place.value.drive)))) {
    return failed<Handle>(fail(DosError::accessDenied));
  }
  HANDLE handle = CreateFileW(full.c_str(), desiredAccess(access), shareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return failed<Handle>(failWin32(GetLastError(), HostCall::access));
  }
  return adopt(handle, access, full);
}

DosResult<Handle> DosWindows::create(std::string_view path, std::uint8_t attrs) {
  auto place = locate(path);
  if (!place.ok()) {
    return failed<Handle>(place.status);
  }
  const Place& where = place.value;
  if (drives_.isReadOnly(where.drive) || (attrs & (attribute::volume | attribute::directory))) {
    return failed<Handle>(fail(DosError::accessDenied));
  }
  if (!where.hostName.empty()) {
    // An existing file is cut to nothing, as long as it may be written.
    const std::wstring full = where.full();
    const auto found = hostAttributes(full);
    if (found && (isDirectory(*found) || isReadOnly(*found))) {
      return failed<Handle>(fail(DosError::accessDenied));
    }
    UniqueHandle handle(CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
      return failed<Handle>(failWin32(GetLastError(), HostCall::access));
    }
    // Another name (a link) of a file open here must not empty it under the handle that is
    // reading it.
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle.get(), &information) && isOpenHere(information)) {
      return failed<Handle>(fail(DosError::accessDenied, code(DosError::sharingViolation)));
    }
    auto adopted = adopt(handle.release(), Access::readWrite, full);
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
  const std::wstring name = wideOfDosBytes(dos_names::creationName(where.leaf.written));
  const DWORD hostAttributesWanted =
      (attrs & attribute::readOnly) != 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  HANDLE handle =
      CreateFileW((where.directory + L'\\' + name).c_str(), GENERIC_READ | GENERIC_WRITE, shareAll,
                  nullptr, CREATE_NEW, hostAttributesWanted, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return failed<Handle>(failWin32(GetLastError(), HostCall::makeEntry, where.directory));
  }
  return adopt(handle, Access::readWrite, where.directory + L'\\' + name);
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
    if (!CloseHandle(file.handle)) {
      return failWin32(GetLastError(), HostCall::access);
    }
    return {};
  }
  const bool flushed = FlushFileBuffers(file.handle) != 0;
  DWORD error = flushed ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file.handle);
  CloseHandle(file.original);
  if (flushed && !MoveFileExW(file.replacementPath.c_str(), file.path.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    DeleteFileW(file.replacementPath.c_str());  // the old contents stay
    return failWin32(error, HostCall::write);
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
      return {0, {}};
    }
    if (!SetEndOfFile(*host)) {
      return failed<std::uint16_t>(failWin32(GetLastError(), HostCall::write));
    }
    return {0, {}};
  }
  const std::size_t count = std::min(from.size(), maxTransfer);
  const auto [done, error] = writeAll(*host, from.data(), count);
  const auto written = static_cast<std::uint16_t>(done);
  if (error == ERROR_SUCCESS) {
    return {written, {}};
  }
  const DosCondition condition = dosConditionOfWin32(error, HostCall::write);
  if (condition.shortWrite) {
    return {written, {}};
  }
  return {written, fail(condition)};
}

DosStatus DosWindows::close(Handle handle) {
  if (handle <= standardError) {
    if (standardClosed_[handle]) {
      return fail(DosError::invalidHandle);
    }
    standardClosed_[handle] = true;
    return {};
  }
  const auto found = files_.find(handle);
  if (found == files_.end()) {
    return fail(DosError::invalidHandle);
  }
  OpenFile file = std::move(found->second);
  files_.erase(found);
  return closeWritten(file);
}

DosStatus DosWindows::remove(std::string_view path) {
  auto place = locate(path);
  if (!place.ok()) {
    return place.status;
  }
  const Place& where = place.value;
  if (where.hostName.empty()) {
    return fail(DosError::fileNotFound);
  }
  if (drives_.isReadOnly(where.drive)) {
    return fail(DosError::accessDenied);
  }
  const std::wstring full = where.full();
  const auto found = hostAttributes(full);
  if (found && (isDirectory(*found) || isReadOnly(*found))) {
    return fail(DosError::accessDenied);
  }
  if (!DeleteFileW(full.c_str())) {
    return failWin32(GetLastError(), HostCall::access);
  }
  return {};
}

DosStatus DosWindows::rename(std::string_view from, std::string_view to) {
  auto source = locate(from);
  if (!source.ok()) {
    return source.status;
  }
  if (source.value.hostName.empty()) {
    return fail(DosError::fileNotFound);
  }
  auto target = locate(to);
  if (!target.ok()) {
    return target.status;
  }
  const Place& old = source.value;
  const Place& fresh = target.value;
  if (old.drive != fresh.drive) {
    return fail(DosError::notSameDevice);
  }
  if (drives_.isReadOnly(old.drive) || dos_names::hasWildcard(fresh.leaf.upper)) {
    return fail(DosError::accessDenied);
  }
  if (!fresh.hostName.empty()) {
    return fail(DosError::accessDenied);  // the new name is taken, even by the file itself
  }
  const std::wstring name = wideOfDosBytes(dos_names::creationName(fresh.leaf.written));
  // Without MOVEFILE_REPLACE_EXISTING the move never replaces a file that appeared meanwhile.
  if (!MoveFileExW(old.full().c_str(), (fresh.directory + L'\\' + name).c_str(), 0)) {
    return failWin32(GetLastError(), HostCall::makeEntry, fresh.directory);
  }
  return {};
}

DosResult<std::uint8_t> DosWindows::attributes(std::string_view path) {
  auto parsed = parseDosPath(path, drives_);
  if (!parsed.ok()) {
    return failed<std::uint8_t>(fail(parsed.status.error));
  }
  if (parsed.value.components.empty()) {
    return {attribute::directory, {}};
  }
  auto place = locate(path);
  if (!place.ok()) {
    return failed<std::uint8_t>(place.status);
  }
  const auto found =
      place.value.hostName.empty() ? std::nullopt : hostAttributes(place.value.full());
  if (!found) {
    return failed<std::uint8_t>(fail(DosError::fileNotFound));
  }
  return {dosAttributesOf(*found), {}};
}

DosStatus DosWindows::makeDirectory(std::string_view path) {
  auto place = locate(path);
  if (!place.ok()) {
    return place.status;
  }
  const Place& where = place.value;
  if (drives_.isReadOnly(where.drive) || !where.hostName.empty()) {
    return fail(DosError::accessDenied);
  }
  const std::wstring name = wideOfDosBytes(dos_names::creationName(where.leaf.written));
  if (!CreateDirectoryW((where.directory + L'\\' + name).c_str(), nullptr)) {
    return failWin32(GetLastError(), HostCall::makeEntry, where.directory);
  }
  return {};
}

DosStatus DosWindows::removeDirectory(std::string_view path) {
  auto place = locate(path);
  if (!place.ok()) {
    return place.status;
  }
  const Place& where = place.value;
  const auto found = where.hostName.empty() ? std::nullopt : hostAttributes(where.full());
  if (!found || !isDirectory(*found)) {
    return fail(DosError::pathNotFound);
  }
  if (drives_.isReadOnly(where.drive)) {
    return fail(DosError::accessDenied);
  }
  if (!RemoveDirectoryW(where.full().c_str())) {
    // DOS tells a directory that still holds something by access denied.
    const DWORD error = GetLastError();
    if (error == ERROR_DIR_NOT_EMPTY) {
      return fail(DosError::accessDenied);
    }
    return failWin32(error, HostCall::access, where.directory);
  }
  return {};
}

DosResult<FindEntry> DosWindows::findFirst(std::string_view pattern, std::uint8_t attrs,
                                           FindState& state) {
  state = FindState{};
  auto place = locate(pattern, true);
  if (!place.ok()) {
    if (place.status.error == DosError::accessDenied ||
        place.status.error == DosError::fileNotFound) {
      return failed<FindEntry>(fail(DosError::noMoreFiles));  // the root itself, a bad name
    }
    return failed<FindEntry>(place.status);
  }
  const Place& where = place.value;
  if (attrs == attribute::volume) {
    return failed<FindEntry>(fail(DosError::noMoreFiles));  // these drives have no label
  }
  // Hidden, system and directory entries only when asked for, as DOS finds them.
  const std::uint8_t special = attribute::hidden | attribute::system | attribute::directory;
  const bool listed = forEachEntry(where.directory, [&](const WIN32_FIND_DATAW& entry) {
    const auto dosName = dosNameOf(entry.cFileName);
    if (!dosName || !dos_names::matchesPattern(where.leaf.upper, *dosName)) {
      return;
    }
    const std::uint8_t found = dosAttributesOf(entry.dwFileAttributes);
    if ((found & special & ~attrs) != 0) {
      return;
    }
    const auto [date, time] = dosTimestamp(entry.ftLastWriteTime);
    state.matches.push_back(FindEntry{*dosName, found, sizeOf(entry), date, time});
  });
  if (!listed) {
    return failed<FindEntry>(fail(DosError::accessDenied));  // never "not there"
  }
  std::sort(state.matches.begin(), state.matches.end(),
            [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
  return findNext(state);
}

DosResult<FindEntry> DosWindows::findNext(FindState& state) {
  if (state.next >= state.matches.size()) {
    return failed<FindEntry>(fail(DosError::noMoreFiles));
  }
  return {state.matches[state.next++], {}};
}

DosStatus DosWindows::selectDrive(std::uint8_t drive) {
  if (!drives_.selectDrive(drive)) {
    return fail(DosError::invalidDrive);
  }
  return {};
}

DosResult<std::string> DosWindows::currentDirectory(std::uint8_t drive) {
  const std::uint8_t which =
      drive == 0 ? drives_.currentDrive() : static_cast<std::uint8_t>(drive - 1);
  if (!drives_.exists(which)) {
    return failed<std::string>(fail(DosError::invalidDrive));
  }
  return {drives_.currentDirectory(which), {}};
}

DosStatus DosWindows::changeDirectory(std::string_view path) {
  if (path.empty()) {
    return fail(DosError::pathNotFound);
  }
  auto parsed = parseDosPath(path, drives_);
  if (!parsed.ok()) {
    const DosError error = parsed.status.error == DosError::invalidDrive ? DosError::invalidDrive
                                                                         : DosError::pathNotFound;
    return fail(error);
  }
  const auto& components = parsed.value.components;
  auto directory = walkDirectories(parsed.value.drive, components, components.size());
  if (!directory.ok()) {
    return directory.status;
  }
  std::string dosForm;
  for (const auto& component : components) {
    if (!dosForm.empty()) {
      dosForm += '\\';
    }
    dosForm += component.upper;
  }
  if (!drives_.setCurrentDirectory(parsed.value.drive, std::move(dosForm))) {
    return fail(DosError::pathNotFound);  // deeper than 47h can report
  }
  return {};
}

DosResult<std::uint64_t> DosWindows::freeSpace(std::uint8_t drive) {
  const std::uint8_t which =
      drive == 0 ? drives_.currentDrive() : static_cast<std::uint8_t>(drive - 1);
  if (!drives_.exists(which)) {
    return failed<std::uint64_t>(fail(DosError::invalidDrive));
  }
  if (drives_.isReadOnly(which)) {
    return {0, {}};
  }
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(wideOfUtf8(drives_.hostRoot(which)).c_str(), &available, nullptr,
                           nullptr)) {
    return failed<std::uint64_t>(failWin32(GetLastError(), HostCall::access));
  }
  return {available.QuadPart, {}};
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
  return adopt(copy, access, found != files_.end() ? found->second.path : std::wstring{});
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

DosStatus DosWindows::execute(std::string_view program, std::string_view commandTail) {
  auto place = locate(program);
  if (!place.ok()) {
    return place.status;
  }
  if (place.value.hostName.empty()) {
    return fail(DosError::fileNotFound);
  }
  const std::wstring full = place.value.full();
  const auto found = hostAttributes(full);
  if (!found) {
    return fail(DosError::fileNotFound);
  }
  if (isDirectory(*found)) {
    return fail(DosError::accessDenied);
  }
  const DosStatus result = runProgram(utf8OfWide(full), commandTail, environment(), drives_);
  if (!result.ok()) {
    return fail(result.error);
  }
  return result;
}

std::optional<BY_HANDLE_FILE_INFORMATION> DosWindows::programFile(std::string_view program) {
  auto place = locate(program);
  if (!place.ok() || place.value.hostName.empty()) {
    return std::nullopt;
  }
  const UniqueHandle file(CreateFileW(place.value.full().c_str(), 0, shareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &information) ||
      isDirectory(information.dwFileAttributes)) {
    return std::nullopt;
  }
  return information;
}

bool DosWindows::isBundledInterpreter(std::string_view program) {
  if (!drives_.exists(DriveTable::systemDrive)) {
    return false;
  }
  const auto bundled = programFile("Z:\\COMMAND.COM");
  const auto named = bundled ? programFile(program) : std::nullopt;
  return named && named->dwVolumeSerialNumber == bundled->dwVolumeSerialNumber &&
         named->nFileIndexHigh == bundled->nFileIndexHigh &&
         named->nFileIndexLow == bundled->nFileIndexLow;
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

void DosWindows::flushKeyboard() { host::flushKeyboard(); }

std::uint8_t DosWindows::flushAndReadKey() { return host::flushAndReadKey(); }

DosResult<bool> DosWindows::lockDirectoryOf(std::string_view path) {
  auto place = locate(path);
  if (!place.ok()) {
    return failed<bool>(place.status);
  }
  DWORD error = ERROR_SUCCESS;
  const auto taken = lock_.tryLock(place.value.directory, error);
  if (!taken) {
    return failed<bool>(failWin32(error, HostCall::access));
  }
  return {*taken, {}};
}

std::unique_ptr<HostDos> openHostDos(DriveTable drives) {
  return std::make_unique<DosWindows>(std::move(drives));
}

}  // namespace host
