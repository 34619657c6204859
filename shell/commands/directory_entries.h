#pragma once
// One directory entry as DIR shows it, and the order and selection of DIR's entries.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"
#include "shell/commands/directory_options.h"

namespace shell {

// "1,234,567".
std::string withSeparators(std::uint64_t value);
std::string rightAligned(std::string_view text, std::size_t width);
std::string leftAligned(std::string_view text, std::size_t width);
// "12-24-26  3:07a": the US form DOS uses without a country setting.
std::string dateAndTime(std::uint16_t date, std::uint16_t time);
// The name before its dot, and the extension after it.
std::string_view baseName(std::string_view name);
std::string_view extensionOf(std::string_view name);
bool isDirectoryEntry(const host::FindEntry& entry);
// Whether /A lets the entry through.
bool selected(const host::FindEntry& entry, const AttributeFilter& filter);
// /O's order; the order the directory gives when `order` is empty.
void sortEntries(std::vector<host::FindEntry>& entries, const std::vector<SortKey>& order);

}  // namespace shell
