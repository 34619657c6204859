#include "host/dos/host_directories.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "host/common/windows/unique_handle.h"
#include "host/common/windows/windows_text.h"

namespace host {
namespace {

// GetFinalPathNameByHandle answers in the \\?\ form; the drive table wants the plain one.
std::wstring withoutLongPrefix(std::wstring path) {
  // Tested before the shorter prefix, which it also starts with: \\?\UNC\server\share becomes
  // \\server\share.
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    return L"\\\\" + path.substr(8);
  }
  if (path.starts_with(L"\\\\?\\")) {
    return path.substr(4);
  }
  return path;
}

}  // namespace

char hostSeparator() { return '\\'; }

bool isAbsoluteHostPath(std::string_view path) {
  // "C:" and "C:dir" fail here, since they depend on the drive's current directory.
  const bool drivePath = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  const bool sharePath = path.starts_with("\\\\");
  return drivePath || sharePath;
}

std::optional<std::string> canonicalDirectory(const std::string& path) {
  // Backup semantics: the only way to open a directory itself.
  const UniqueHandle directory(CreateFileW(
      wideOfUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!directory.valid()) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  // The open succeeds for plain files too, so the attribute decides.
  if (!GetFileInformationByHandle(directory.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::nullopt;
  }
  std::wstring resolved(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(directory.get(), resolved.data(),
                                                   static_cast<DWORD>(resolved.size()), 0);
    if (length == 0) {
      return std::nullopt;
    }
    // A length that fits excludes the terminator; one that does not includes it, so the loop grows
    // the buffer and asks again.
    if (length < resolved.size()) {
      resolved.resize(length);
      break;
    }
    resolved.resize(length + 1);
  }
  std::wstring plain = withoutLongPrefix(std::move(resolved));
  // A root keeps its separator ("C:\"), every other directory has none at its end.
  if (plain.size() > 3 && plain.back() == L'\\') {
    plain.pop_back();
  }
  return utf8OfWide(plain);
}

// The handle's final name answers for the whole path, the parent's part included.
std::optional<std::string> canonicalDirectoryIn(const std::string& canonicalParent,
                                                const std::string& relative) {
  const bool separated = canonicalParent.ends_with('\\') || canonicalParent.ends_with('/');
  return canonicalDirectory(canonicalParent + (separated ? "" : "\\") + relative);
}

std::optional<std::string> workingDirectory() {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) {
    return std::nullopt;
  }
  std::wstring directory(length, L'\0');
  const DWORD got = GetCurrentDirectoryW(length, directory.data());
  // The first length counted the terminator, this one does not; reaching it means the directory
  // grew longer between the calls.
  if (got == 0 || got >= length) {
    return std::nullopt;
  }
  directory.resize(got);
  return utf8OfWide(directory);
}

std::optional<std::string> canonicalWorkingDirectory(const std::string& workingDirectory) {
  return canonicalDirectory(workingDirectory);
}

namespace {

// Windows' environment names know no case (ComSpec and COMSPEC are one variable), DOS's are
// upper case: each name is taken in upper case, once, so that every lookup above finds it.
void addEntry(std::vector<std::string>& environment, std::string entry) {
  const std::size_t equals = entry.find('=');
  const std::size_t nameEnd = equals == std::string::npos ? entry.size() : equals;
  for (std::size_t index = 0; index < nameEnd; ++index) {
    if (entry[index] >= 'a' && entry[index] <= 'z') {
      entry[index] = static_cast<char>(entry[index] - 'a' + 'A');
    }
  }
  const std::string_view name(entry.data(), nameEnd);
  const bool known = std::any_of(environment.begin(), environment.end(), [&](const auto& seen) {
    return seen.size() > nameEnd && seen.compare(0, nameEnd, name) == 0 && seen[nameEnd] == '=';
  });
  if (!known) {
    environment.push_back(std::move(entry));
  }
}

}  // namespace

// Windows keeps one variable under every spelling of its name.
bool environmentNamesIgnoreCase() { return true; }

std::vector<std::string> processEnvironment() {
  std::vector<std::string> environment;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) {
    return environment;
  }
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    // "=C:=C:\dir" entries are the shell's own drive memory, no variables.
    if (!text.starts_with(L'=')) {
      addEntry(environment, utf8OfWide(text));
    }
    entry += text.size() + 1;
  }
  FreeEnvironmentStringsW(block);
  return environment;
}

std::optional<std::string> dosFormOfHostName(std::string_view hostName) {
  return dosBytesOfWide(wideOfUtf8(hostName));
}

}  // namespace host
