/*
 * Turns a stat result into the attributes, size and written time of a DOS entry, and packs host
 * times into DOS stamps.
 */
#include "host/dos/posix/stat_entries.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace host {

namespace {

std::uint8_t attributesOf(const struct stat& status) {
  std::uint8_t attributes = attribute::normal;
  if (S_ISDIR(status.st_mode)) {
    attributes |= attribute::directory;
  }
  if (isReadOnly(status)) {
    attributes |= attribute::readOnly;
  }
  return attributes;
}

// Clamped to 32 bits: a 5 GiB file shows 4294967295, and anything but a regular file 0.
std::uint32_t sizeOf(const struct stat& status) {
  if (!S_ISREG(status.st_mode) || status.st_size < 0) {
    return 0;
  }
  constexpr auto largest = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint64_t>(status.st_size) > largest
             ? largest
             : static_cast<std::uint32_t>(status.st_size);
}

}  // namespace

bool statOpened(int fd, struct stat& status) {
  // A failed open's result can be passed straight in: its errno stays as it was.
  if (fd < 0) {
    return false;
  }
  const bool told = ::fstat(fd, &status) == 0;
  // close may overwrite errno, so fstat's is put back after it.
  const int error = errno;
  ::close(fd);
  errno = error;
  return told;
}

// Mode 0444 is read-only, 0644 is not, whoever is asking.
bool isReadOnly(const struct stat& status) { return (status.st_mode & 0222) == 0; }

// DOS packs a time stamp in local time.
std::pair<std::uint16_t, std::uint16_t> packHostTime(std::int64_t hostTime) {
  struct tm local {};
  const auto written = static_cast<time_t>(hostTime);
  if (::localtime_r(&written, &local) == nullptr) {
    return {0, 0};
  }
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
  return packDosTimestamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec);
}

HostEntry hostEntryOf(const struct stat& status) {
  return HostEntry{attributesOf(status), sizeOf(status),
                   WrittenTime(static_cast<std::int64_t>(status.st_mtime))};
}

}  // namespace host
