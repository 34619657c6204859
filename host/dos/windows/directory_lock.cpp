#include "host/dos/windows/directory_lock.h"

#include <sddl.h>

#include <cstdio>

#include "host/dos/windows/unique_handle.h"

namespace host {
namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Global, so that a scheduled task in the services' session and a sysop at the console take
// turns as well; open to every account that waits and releases, as anyone who may read a
// directory can lock it on Linux.
constexpr wchar_t lockNamePrefix[] = L"Global\\brixsel-directory-";
constexpr wchar_t lockAccess[] = L"D:(A;;0x00100001;;;WD)";  // SYNCHRONIZE | MUTEX_MODIFY_STATE

std::wstring hexOf(const unsigned char* bytes, std::size_t count) {
  std::wstring text;
  for (std::size_t i = count; i > 0; --i) {
    wchar_t pair[3] = {};
    std::swprintf(pair, 3, L"%02x", bytes[i - 1]);
    text += pair;
  }
  return text;
}

class LockSecurity {
 public:
  LockSecurity() {
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(lockAccess, SDDL_REVISION_1,
                                                             &descriptor_, nullptr)) {
      attributes_.nLength = sizeof attributes_;
      attributes_.lpSecurityDescriptor = descriptor_;
      attributes_.bInheritHandle = FALSE;
    }
  }
  LockSecurity(const LockSecurity&) = delete;
  LockSecurity& operator=(const LockSecurity&) = delete;
  ~LockSecurity() { LocalFree(descriptor_); }

  // The system's default access when the descriptor could not be made.
  SECURITY_ATTRIBUTES* get() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

std::optional<std::wstring> directoryLockName(const std::wstring& directory, DWORD& error) {
  const UniqueHandle handle(CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) {
    error = GetLastError();
    return std::nullopt;
  }
  // The 128-bit identity where the file system has one (ReFS needs it), else the 64-bit one.
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(handle.get(), FileIdInfo, &id, sizeof id)) {
    return lockNamePrefix +
           hexOf(reinterpret_cast<const unsigned char*>(&id.VolumeSerialNumber),
                 sizeof id.VolumeSerialNumber) +
           L"-" + hexOf(id.FileId.Identifier, sizeof id.FileId.Identifier);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle.get(), &information)) {
    error = GetLastError();
    return std::nullopt;
  }
  const unsigned long long index =
      (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
      information.nFileIndexLow;
  return lockNamePrefix +
         hexOf(reinterpret_cast<const unsigned char*>(&information.dwVolumeSerialNumber),
               sizeof information.dwVolumeSerialNumber) +
         L"-" + hexOf(reinterpret_cast<const unsigned char*>(&index), sizeof index);
}

std::optional<bool> DirectoryLock::tryLock(const std::wstring& directory, DWORD& error) {
  auto name = directoryLockName(directory, error);
  if (!name) {
    return std::nullopt;
  }
  if (mutex_ != nullptr) {
    if (*name == name_) {
      return true;
    }
    release();
  }
  static LockSecurity security;
  const HANDLE mutex = CreateMutexW(security.get(), FALSE, name->c_str());
  if (mutex == nullptr) {
    error = GetLastError();
    return std::nullopt;
  }
  // An abandoned mutex: its holder ended in the middle. The lock is free all the same; what
  // the holder left is the recovery rules' business, as after a stop on Linux.
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    error = waited == WAIT_TIMEOUT ? ERROR_SUCCESS : GetLastError();
    CloseHandle(mutex);
    if (waited == WAIT_TIMEOUT) {
      return false;
    }
    return std::nullopt;
  }
  mutex_ = mutex;
  name_ = std::move(*name);
  return true;
}

void DirectoryLock::release() noexcept {
  if (mutex_ == nullptr) {
    return;
  }
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
  mutex_ = nullptr;
  name_.clear();
}

}  // namespace host
