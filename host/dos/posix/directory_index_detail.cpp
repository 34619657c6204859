#include "host/dos/posix/directory_index_detail.h"

#include <fcntl.h>
#include <time.h>

#include <algorithm>

namespace host::directory_index_detail {
namespace {

// File times come from a clock that advances in ticks and lags the wall clock by up to one;
// two ticks of it cover any change that could still carry a time already seen.
long racyWindowNs() {
  static const long window = [] {
    timespec tick{};
    clock_getres(CLOCK_REALTIME_COARSE, &tick);
    const long ns = static_cast<long>(tick.tv_sec) * 1'000'000'000 + tick.tv_nsec;
    return 2 * std::max(ns, 1'000'000L);
  }();
  return window;
}

bool isAllUpper(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool isAllLower(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

int entryStatus(int directory, const std::string& name, mode_t* kind) {
  struct stat status {};
  if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (kind != nullptr) {
      *kind = status.st_mode & S_IFMT;
    }
    return 0;
  }
  return errno == ENOTDIR ? ENOENT : errno;
}

bool isRacy(const timespec& modified, const timespec& now) {
  const long long modifiedNs =
      static_cast<long long>(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
  const long long nowNs = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  return modifiedNs + racyWindowNs() >= nowNs;
}

timespec wallClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

bool preferred(std::string_view candidate, std::string_view current) {
  if (isAllUpper(current)) {
    return false;
  }
  if (isAllUpper(candidate)) {
    return true;
  }
  if (isAllLower(current)) {
    return false;
  }
  if (isAllLower(candidate)) {
    return true;
  }
  return candidate < current;
}

}  // namespace host::directory_index_detail
