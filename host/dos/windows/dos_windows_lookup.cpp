#include "host/dos/windows/dos_windows.h"
#include "host/dos/windows/host_entries.h"
#include "host/dos/windows/unique_handle.h"
#include "host/dos/windows/windows_text.h"

namespace host {

namespace {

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

}  // namespace host
