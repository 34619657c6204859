#include "host/dos/run_lock_file.h"

#include <windows.h>

#include <optional>
#include <string>

#include "host/common/windows/unique_handle.h"
#include "host/common/windows/windows_text.h"

namespace host {
namespace {

// Read and write, so that any kind of lock may be taken; shared for reading and writing with
// every other run, but never for deletion: a lock file deleted while held would let the next
// run lock a new one.
constexpr DWORD lockFileAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD lockFileSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The system's own words for `error`, in English where the system has them, and its number.
std::string windowsReason(DWORD error) {
  char* text = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageA(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0) {
    length = FormatMessageA(flags, nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  }
  std::string words(text != nullptr ? text : "", length);
  LocalFree(text);
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  const std::string number = "Windows error " + std::to_string(error);
  return words.empty() ? number : words + " (" + number + ")";
}

RunLockTry refused(const std::string& directory, const std::string& what, DWORD error) {
  return {RunLockTry::Outcome::refused, directory, what + ": " + windowsReason(error)};
}

std::wstring lockFilePath(const std::string& directory) {
  std::string path = directory;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') {
    path += '\\';
  }
  return wideOfUtf8(path + runLockFileName);
}

// Hidden, so that DIR and the programs that skip hidden files pass it by even where the
// volume gives it a short name. A file another host made gets the attribute at the first run;
// a file system that keeps no attributes is no reason to refuse the lock.
void hide(HANDLE file, const BY_HANDLE_FILE_INFORMATION& information) {
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
    return;
  }
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    basic.FileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
  }
}

// Locks the run lock's byte of the lock file `file`: nothing when it is taken, otherwise what
// the try came to.
std::optional<RunLockTry> lockTheByte(HANDLE file, const std::string& directory) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(runLockByte & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(runLockByte >> 32);
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION) {
      return RunLockTry{RunLockTry::Outcome::heldElsewhere, directory, {}};
    }
    return refused(directory, std::string("cannot lock ") + runLockFileName, error);
  }
  return std::nullopt;
}

}  // namespace

struct RunLockFile::Held {
  UniqueHandle file;
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

RunLockFile::RunLockFile() : held_(std::make_unique<Held>()) {}

RunLockFile::~RunLockFile() { release(); }

RunLockTry RunLockFile::tryLock(const std::string& directory) {
  // The name itself, never what a link there leads to.
  UniqueHandle file(CreateFileW(lockFilePath(directory).c_str(), lockFileAccess, lockFileSharing,
                                nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    // Some other program has it open for a moment (a virus scanner, a backup): try again.
    if (error == ERROR_SHARING_VIOLATION) {
      return {RunLockTry::Outcome::heldElsewhere, directory, {}};
    }
    return refused(directory, std::string("cannot open or create ") + runLockFileName, error);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file.get(), &information)) {
    return refused(directory, std::string("cannot examine ") + runLockFileName, GetLastError());
  }
  constexpr DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if ((information.dwFileAttributes & notAFile) != 0 || GetFileType(file.get()) != FILE_TYPE_DISK) {
    return {RunLockTry::Outcome::refused, directory,
            std::string(runLockFileName) + " is not a regular file"};
  }
  if (held_->file.valid()) {
    if (held_->volume == information.dwVolumeSerialNumber &&
        held_->indexHigh == information.nFileIndexHigh &&
        held_->indexLow == information.nFileIndexLow) {
      return {RunLockTry::Outcome::taken, directory, {}};
    }
    release();
  }
  hide(file.get(), information);
  if (auto notTaken = lockTheByte(file.get(), directory)) {
    return *notTaken;
  }
  held_->file = std::move(file);
  held_->volume = information.dwVolumeSerialNumber;
  held_->indexHigh = information.nFileIndexHigh;
  held_->indexLow = information.nFileIndexLow;
  return {RunLockTry::Outcome::taken, directory, {}};
}

void RunLockFile::release() noexcept {
  if (held_ && held_->file.valid()) {
    // Let go at once rather than when the system gets round to the closed handle's locks.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(runLockByte & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(runLockByte >> 32);
    UnlockFileEx(held_->file.get(), 0, 1, 0, &at);
    held_->file.reset();
  }
}

}  // namespace host
