/*
 * Finds texts by a 16-bit code in one sorted table that holds both the error messages and the
 * pieces of the fatal report. messageOf turns an error number into such a code and passes it to
 * lookup, which falls back to the unprintable text for an unknown one. The views refer to string
 * literals and stay valid for the whole run.
 */
#include "rt/message_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace rt {
namespace {

struct Entry {
  std::uint16_t code;
  std::string_view text;
};

// Sorted by code, so that a lookup is a binary search.
constexpr std::array kMessages = std::to_array<Entry>({
    {0x1002, "Syntax error"},
    {0x1003, "RETURN without GOSUB"},
    {0x1004, "Out of DATA"},
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x1009, "Subscript out of range"},
    {0x100A, "Duplicate definition"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x100E, "Out of string space"},
    {0x1010, "String formula too complex"},
    {0x1013, "No RESUME"},
    {0x1014, "RESUME without error"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1027, "CASE ELSE expected"},
    {0x1028, "Variable required"},
    {0x1032, "FIELD overflow"},
    {0x1033, "Internal error"},
    {0x1034, "Bad file name or number"},
    {0x1035, "File not found"},
    {0x1036, "Bad file mode"},
    {0x1037, "File already open"},
    {0x1038, "FIELD statement active"},
    {0x1039, "Device I/O error"},
    {0x103A, "File already exists"},
    {0x103B, "Bad record length"},
    {0x103D, "Disk full"},
    {0x103E, "Input past end of file"},
    {0x103F, "Bad record number"},
    {0x1040, "Bad file name"},
    {0x1043, "Too many files"},
    {0x1044, "Device unavailable"},
    {0x1045, "Communication-buffer overflow"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x1049, "Advanced feature unavailable"},
    {0x104A, "Rename across disks"},
    {0x104B, "Path/File access error"},
    {0x104C, "Path not found"},
    {0x10FF, "Unprintable error"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x8009, " of "},
    {0x800A, "line "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    {0x9000, "String space corrupt"},
    {0x9007, "Out of stack space"},
    {0x9800, "Requires DOS 2.10 or later"},
    {0x9803, "DOS memory-arena error"},
    {0x9804, "Far heap corrupt"},
});

// An entry placed out of order stops the build here; at run time the binary search could miss it.
// Equal codes would pass, and the search would then find the first of them.
static_assert(std::ranges::is_sorted(kMessages, {}, &Entry::code));

}  // namespace

std::string_view MessageTable::lookup(std::uint16_t code) {
  const auto* found = std::ranges::lower_bound(kMessages, code, {}, &Entry::code);
  // lower_bound gives the first entry that is not smaller, so the code must still be compared:
  // 0x1008 has no entry and lands on 0x1009.
  if (found != kMessages.end() && found->code == code) {
    return found->text;
  }
  // This recursion ends after one call only while the table has an entry for text::unprintable, so
  // that entry must stay.
  return lookup(text::unprintable);
}

std::string_view MessageTable::messageOf(std::uint16_t errorNumber) {
  // Numbers below 256 are moved into the 0x1000 range: 6 becomes 0x1006, "Overflow". Larger ones,
  // such as 0x9007, are table codes already.
  if ((errorNumber >> 8) == 0) {
    return lookup(static_cast<std::uint16_t>(0x1000 + errorNumber));
  }
  return lookup(errorNumber);
}

}  // namespace rt
