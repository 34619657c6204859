#pragma once
// The lock that lets runs over one working directory take turns, on Windows: a named mutex
// whose name is the directory's identity (its volume and file index), so that every spelling
// and every link of the directory meets the same lock, nothing is left in the tree, and the
// system lets go of it when the process ends however it ends (an abandoned mutex is taken by
// the next run as free).
//
// A mutex belongs to the thread that took it: take and release it on the same thread, as the
// run does.
#include <windows.h>

#include <optional>
#include <string>

namespace host {

class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock() { release(); }

  // One try for the lock of `directory`: true when this object holds it now (also when it
  // already did), false while another holds it; none, with `error` set, when the directory
  // cannot be identified or the lock cannot be made. A lock on another directory is let go
  // first: a run works in one directory.
  std::optional<bool> tryLock(const std::wstring& directory, DWORD& error);
  void release() noexcept;

 private:
  HANDLE mutex_ = nullptr;
  std::wstring name_;
};

// The lock's name for `directory`, the same for every path that reaches it; none, with `error`
// set, when it cannot be opened. Exposed for the tests.
std::optional<std::wstring> directoryLockName(const std::wstring& directory, DWORD& error);

}  // namespace host
