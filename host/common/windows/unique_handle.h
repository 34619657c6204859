/*
 * Owns a handle and closes it through reset(), which the destructor and move assignment share.
 * Giving it away by move or release() leaves null behind, so the old owner closes nothing.
 */
#pragma once
// One Windows handle, closed with its owner. Both kinds of "no handle" (null and
// INVALID_HANDLE_VALUE) count as none.
#include <windows.h>

#include <utility>

namespace host {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.handle_, nullptr));
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] bool valid() const { return isValid(handle_); }
  // Closing the handle is now up to the caller.
  HANDLE release() { return std::exchange(handle_, nullptr); }
  // The new handle must not be the one already held: it would be closed here and then kept.
  void reset(HANDLE handle = nullptr) {
    if (isValid(handle_)) {
      CloseHandle(handle_);
    }
    handle_ = handle;
  }

  static bool isValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace host
