#pragma once
// Holds the lock runs over one working directory take turns with (host/dos/run_lock_file.h),
// as another run in the middle of its work holds it.
#include <filesystem>
#include <memory>

namespace testing_support {

class RunLockHolder {
 public:
  // Takes the lock of `directory`, or fails the test's assertion by throwing.
  explicit RunLockHolder(const std::filesystem::path& directory);
  RunLockHolder(const RunLockHolder&) = delete;
  RunLockHolder& operator=(const RunLockHolder&) = delete;
  ~RunLockHolder();

  // Lets go; from any thread, once.
  void release();

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

}  // namespace testing_support
