/*
 * Picks directory entries by attribute, orders them by a list of keys and shapes their sizes,
 * dates and names as text. sortEntries puts two entries through compareBy one key at a time until
 * a key tells them apart. No state is kept between calls, but baseName and extensionOf return
 * views into the caller's text, which must outlive them.
 */
#include "shell/commands/directory_entries.h"

#include <algorithm>
#include <cstdio>

#include "host/dos/dos_names.h"

namespace shell {
namespace {

int compareBy(const SortKey& key, const host::FindEntry& a, const host::FindEntry& b) {
  auto threeWay = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (key.field) {
    case 'N':
      return threeWay(baseName(a.name), baseName(b.name));
    case 'E':
      return threeWay(extensionOf(a.name), extensionOf(b.name));
    case 'S':
      return threeWay(a.size, b.size);
    case 'D':
      return threeWay(a.written.packed(), b.written.packed());
    case 'G':
      // False sorts before true, so the negation puts directories ahead of files.
      return threeWay(!isDirectoryEntry(a), !isDirectoryEntry(b));
    default:
      // An unknown field ties, leaving the decision to the next key.
      return 0;
  }
}
}  // namespace

std::string withSeparators(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so earlier insertions never shift later positions: 1234567 becomes
  // 1234,567, then 1,234,567. Stopping at 3 keeps 123 free of a leading comma.
  for (std::size_t at = digits.size(); at > 3; at -= 3) {
    digits.insert(at - 3, 1, ',');
  }
  return digits;
}

std::string rightAligned(std::string_view text, std::size_t width) {
  // The test comes first because the unsigned subtraction would wrap; text that is too long stays
  // uncut.
  std::string aligned(text.size() < width ? width - text.size() : 0, ' ');
  aligned += text;
  return aligned;
}

std::string leftAligned(std::string_view text, std::size_t width) {
  std::string aligned(text);
  if (aligned.size() < width) {
    aligned.append(width - aligned.size(), ' ');
  }
  return aligned;
}

// "12-24-26  3:07a": the US form DOS uses without a country setting.
std::string dateAndTime(std::uint16_t date, std::uint16_t time) {
  // Date 0x5D98 unpacks to day 24, month 12 and year 1980 + 46, shown as 26.
  const int day = date & 0x1f;
  const int month = (date >> 5) & 0x0f;
  const int year = (1980 + (date >> 9)) % 100;
  const int hour = time >> 11;
  const int minute = (time >> 5) & 0x3f;
  // Hour 0 shows as 12 with "a", hour 12 as 12 with "p".
  const int twelveHour = hour % 12 == 0 ? 12 : hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", month, day, year, twelveHour,
                minute, hour < 12 ? 'a' : 'p');
  return text;
}

std::string_view baseName(std::string_view name) { return name.substr(0, name.find('.')); }

std::string_view extensionOf(std::string_view name) {
  const std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool isDirectoryEntry(const host::FindEntry& entry) {
  return (entry.attributes & host::attribute::directory) != 0;
}

bool selected(const host::FindEntry& entry, const AttributeFilter& filter) {
  // All required bits must be set and no excluded one; zero masks accept every entry.
  return (entry.attributes & filter.required) == filter.required &&
         (entry.attributes & filter.excluded) == 0;
}
void sortEntries(std::vector<host::FindEntry>& entries, const std::vector<SortKey>& order) {
  if (order.empty()) {
    return;
  }
  // Stable, so entries that tie on every key keep their incoming order.
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const host::FindEntry& a, const host::FindEntry& b) {
                     for (const SortKey& key : order) {
                       const int compared = compareBy(key, a, b);
                       if (compared != 0) {
                         return key.reversed ? compared > 0 : compared < 0;
                       }
                     }
                     return false;
                   });
}

}  // namespace shell
