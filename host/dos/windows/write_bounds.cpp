/*
 * Decides whether a change or a read lands inside the drives' directories, by opening the name,
 * asking Windows for the final path of the open handle and comparing that with the final paths of
 * the drive roots. Names that cannot be opened because nothing is there are followed link by link,
 * until a directory that does exist can be checked instead. The root lists are built at first use
 * and shared by all later checks. Whatever cannot be opened or placed counts as outside.
 */
#include "host/dos/windows/write_bounds.h"

#include <winioctl.h>

#include <cstring>

#include "host/common/windows/unique_handle.h"
#include "host/common/windows/windows_text.h"

namespace host {
namespace {

// Sharing everything keeps these brief looks from getting in the way of others that read, write or
// delete the file.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// As many links as Windows follows in one name.
constexpr int mostLinks = 63;
constexpr ULONG symbolicLinkRelative = 1;  // SYMLINK_FLAG_RELATIVE, a driver kit name

// The parts of REPARSE_DATA_BUFFER (a driver kit structure) for the two kinds of link.
struct LinkData {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  // Offsets and lengths count bytes, and offsets start at the first name, not at the start of the
  // buffer.
  USHORT substituteOffset;
  USHORT substituteLength;
  USHORT printOffset;
  USHORT printLength;
};

// Asks for attributes only and creates nothing. The backup flag is what lets CreateFileW open a
// directory. When the handle is invalid, callers read GetLastError before any other call can
// change it.
UniqueHandle openFollowing(const std::wstring& path) {
  return UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool isMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Trailing separators go first, so "C:\out\logs\" gives "C:\out" and "logs" rather than an empty
// name. A name without a separator lies in ".".
void splitLast(const std::wstring& path, std::wstring& directory, std::wstring& name) {
  std::wstring trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == L'\\' || trimmed.back() == L'/')) {
    trimmed.pop_back();
  }
  const std::size_t slash = trimmed.find_last_of(L"\\/");
  directory = slash == std::wstring::npos ? L"." : trimmed.substr(0, slash);
  name = slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
}

// What the link `path` names, as an absolute path; none when `path` is no symbolic link or
// junction (or cannot be read).
std::optional<std::wstring> linkTarget(const std::wstring& path) {
  // Here the link itself must be opened, not what it names, so that its stored target can be read
  // even when nothing is there.
  const UniqueHandle link(
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!link.valid()) {
    return std::nullopt;
  }
  alignas(ULONG) unsigned char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
  DWORD got = 0;
  if (!DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got,
                       nullptr) ||
      got < sizeof(LinkData)) {
    return std::nullopt;
  }
  LinkData data{};
  std::memcpy(&data, buffer, sizeof data);
  std::size_t names = sizeof data;  // a junction's names follow at once
  ULONG flags = 0;
  // A symbolic link has a flags field between the header and the names, so its names start at byte
  // 20; a junction's start at byte 16.
  if (data.tag == IO_REPARSE_TAG_SYMLINK) {
    std::memcpy(&flags, buffer + names, sizeof flags);
    names += sizeof flags;
  } else if (data.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return std::nullopt;
  }
  // Checked before the copy, against the bytes really received: with 60 received and names at 20,
  // offset 0 and length 40 just fit, and 42 would read past them.
  if (names + data.substituteOffset + data.substituteLength > got) {
    return std::nullopt;
  }
  std::wstring target(data.substituteLength / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), buffer + names + data.substituteOffset, data.substituteLength);
  // A relative target counts from the link's own directory: "C:\out\log" naming "old\log" gives
  // "C:\out\old\log".
  if ((flags & symbolicLinkRelative) != 0) {
    std::wstring directory;
    std::wstring name;
    splitLast(path, directory, name);
    return directory + L'\\' + target;
  }
  if (target.starts_with(L"\\??\\")) {
    target[1] = L'\\';  // the object manager's form of "\\?\"
  }
  return target;
}

}  // namespace

std::optional<std::wstring> finalPathOf(HANDLE handle, DWORD& error) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
      error = GetLastError();
      return std::nullopt;
    }
    // On success the length leaves out the terminating null and so is below the buffer size.
    // Otherwise it is the size needed, and the call is repeated in case the path has grown
    // meanwhile.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
}

bool liesWithin(const std::wstring& path, const std::wstring& root) {
  std::wstring base = root;
  while (!base.empty() && base.back() == L'\\') {
    base.pop_back();  // a drive's root, "\\?\C:\"
  }
  // The character after the root must be a separator: below "\\?\C:\out", "\\?\C:\out\a" passes
  // and "\\?\C:\output" does not.
  if (path.size() < base.size() || (path.size() > base.size() && path[base.size()] != L'\\')) {
    return false;
  }
  return CompareStringOrdinal(path.data(), static_cast<int>(base.size()), base.data(),
                              static_cast<int>(base.size()), TRUE) == CSTR_EQUAL;
}

// Each of the two lists is filled once and then kept, so a drive changed afterwards is not
// noticed. A root that cannot be opened or placed adds nothing, and so allows nothing.
const std::vector<std::wstring>& WriteBounds::roots(bool writableOnly) {
  std::optional<std::vector<std::wstring>>& known = writableOnly ? roots_ : readableRoots_;
  if (!known) {
    known.emplace();
    for (std::uint8_t drive = 0; drive < DriveTable::driveCount; ++drive) {
      if (!drives_.exists(drive) || (writableOnly && drives_.isReadOnly(drive))) {
        continue;
      }
      const UniqueHandle root = openFollowing(wideOfUtf8(drives_.hostRoot(drive)));
      DWORD error = 0;
      if (auto path = root.valid() ? finalPathOf(root.get(), error) : std::nullopt) {
        known->push_back(std::move(*path));
      }
    }
  }
  return *known;
}

bool WriteBounds::holdWithin(HANDLE handle, bool writableOnly) {
  DWORD error = 0;
  const auto path = finalPathOf(handle, error);
  if (!path) {
    return false;  // what cannot be placed is neither written nor read
  }
  for (const std::wstring& root : roots(writableOnly)) {
    if (liesWithin(*path, root)) {
      return true;
    }
  }
  return false;
}

bool WriteBounds::hold(HANDLE handle) { return holdWithin(handle, true); }

bool WriteBounds::holdForReading(HANDLE handle) { return holdWithin(handle, false); }

bool WriteBounds::holdDirectory(const std::wstring& directory) {
  const UniqueHandle handle = openFollowing(directory);
  return handle.valid() && hold(handle.get());
}

std::optional<std::wstring> WriteBounds::heldFinalPath(HANDLE handle, DWORD& error) {
  auto final = finalPathOf(handle, error);
  if (final && !hold(handle)) {
    error = ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  return final;
}

// The name has nothing behind it to open, so its directory is opened and checked in its place. The
// name is then added to the directory's final path, which no longer runs through links.
std::optional<std::wstring> WriteBounds::newEntryTarget(const std::wstring& path, DWORD& error) {
  std::wstring directory;
  std::wstring name;
  splitLast(path, directory, name);
  const UniqueHandle parent = openFollowing(directory);
  if (!parent.valid()) {
    error = GetLastError();
    return std::nullopt;
  }
  auto final = heldFinalPath(parent.get(), error);
  if (!final) {
    return std::nullopt;
  }
  return *final + L'\\' + name;
}

std::optional<std::wstring> WriteBounds::writeTarget(const std::wstring& path, DWORD& error) {
  std::wstring current = path;
  // Counts the name itself and up to 63 links, so at most 64 looks.
  for (int links = 0; links <= mostLinks; ++links) {
    const UniqueHandle file = openFollowing(current);
    if (file.valid()) {
      return heldFinalPath(file.get(), error);
    }
    // Saved at once, as linkTarget makes system calls of its own. An error other than a missing
    // file, such as denied access, ends the search.
    error = GetLastError();
    if (!isMissing(error)) {
      return std::nullopt;
    }
    // Nothing there: a plain name is made in its directory, a dangling link makes its target.
    auto target = linkTarget(current);
    if (!target) {
      return newEntryTarget(current, error);
    }
    // Only one link is taken per round: if "a" names "b" and "b" names a missing "c", the rounds
    // look at "a", "b" and "c", and the last is placed by its directory.
    current = std::move(*target);
  }
  error = ERROR_CANT_RESOLVE_FILENAME;
  return std::nullopt;
}

bool WriteBounds::entryMayChange(const std::wstring& path, DWORD& error) {
  std::wstring directory;
  std::wstring name;
  splitLast(path, directory, name);
  // The directory comes first, because deleting or renaming an entry changes the directory that
  // holds it, wherever the entry itself leads.
  if (!holdDirectory(directory)) {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  // Describes the entry itself, not what a link names, so a dangling link still shows its reparse
  // attribute below.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A link DOS sees as a file of its own (as wine shows a Unix link) is looked through as well.
  const UniqueHandle followed = openFollowing(path);
  if (followed.valid()) {
    if (!hold(followed.get())) {
      error = ERROR_ACCESS_DENIED;
      return false;
    }
    return true;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return true;  // the change itself tells what is wrong
  }
  // The link could not be followed. It may change only if writing through it would land within the
  // writable drives; the path found is not needed.
  return writeTarget(path, error).has_value();
}

}  // namespace host
