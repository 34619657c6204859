/*
 * Reduces what Windows reports of a file to what DOS can hold: attribute bits, a 32-bit size and a
 * packed time stamp. hostEntryOf keeps the time as raw FILETIME ticks, and packHostTime converts
 * such ticks to local time separately.
 */
#include "host/dos/windows/host_entries.h"

#include <limits>

namespace host {

namespace {

std::uint8_t dosAttributesOf(DWORD attributes) {
  std::uint8_t dos = attribute::normal;
  if (isDirectory(attributes)) {
    dos |= attribute::directory;
  }
  if (isReadOnly(attributes)) {
    dos |= attribute::readOnly;
  }
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
    dos |= attribute::hidden;
  }
  if ((attributes & FILE_ATTRIBUTE_SYSTEM) != 0) {
    dos |= attribute::system;
  }
  return dos;
}

std::uint32_t sizeOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow) {
  if (isDirectory(attributes) || sizeHigh != 0) {
    // A file of 5 GiB (sizeHigh 1) shows as 4294967295, the largest size that fits, and not as its
    // low half of 1 GiB.
    return sizeHigh != 0 ? std::numeric_limits<std::uint32_t>::max() : 0;
  }
  return sizeLow;
}

}  // namespace

// Callers read GetLastError after an empty result, so nothing that could change it may follow the
// failed call.
std::optional<DWORD> hostAttributes(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return std::nullopt;
  }
  return attributes;
}

// DOS packs a time stamp in local time.
std::pair<std::uint16_t, std::uint16_t> packHostTime(std::int64_t hostTime) {
  const auto ticks = static_cast<std::uint64_t>(hostTime);
  FILETIME written{};
  written.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (!FileTimeToSystemTime(&written, &universal) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    // Zero date and time stand for a stamp Windows cannot convert.
    return {0, 0};
  }
  return packDosTimestamp(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                          local.wSecond);
}

HostEntry hostEntryOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written) {
  // Widened before the shift, as a 32-bit value cannot be shifted by 32.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  return HostEntry{dosAttributesOf(attributes), sizeOf(attributes, sizeHigh, sizeLow),
                   WrittenTime(static_cast<std::int64_t>(ticks))};
}

}  // namespace host
