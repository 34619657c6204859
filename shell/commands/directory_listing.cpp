/*
 * Parses DIR's switches and paths, then prints a listing for each path. All words are parsed into
 * Options before anything is listed, so a bad switch leaves nothing but its message. One Listing
 * then serves the paths in turn: it splits a path into directory and pattern, collects, filters
 * and sorts the entries, and prints them in the long, wide or bare form, going down the tree for
 * /S. Output passes through Listing::line, which counts rows for /P and notices a pending break;
 * from then on the Listing prints nothing more.
 */
#include "shell/commands/directory_listing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/commands/questions.h"
#include "shell/messages.h"
#include "shell/path_parts.h"

namespace shell {
namespace {

// The search asks for every kind of entry, because the /A filter is applied afterwards by
// selected, which can also demand that a bit be set.
constexpr std::uint8_t everyEntry = host::attribute::readOnly | host::attribute::hidden |
                                    host::attribute::system | host::attribute::directory |
                                    host::attribute::archive;
// The rows of a 25-row screen that /P fills before it waits.
constexpr int rowsPerPage = 23;
// Five columns of 16 make a row of 80 characters; an 8.3 name in brackets takes at most 14, so a
// blank remains between columns.
constexpr int wideColumns = 5;
constexpr std::size_t wideColumnWidth = 16;

// Which entries /A lets through: the bits that must be set and those that must be clear.
struct AttributeFilter {
  std::uint8_t required = 0;
  // The default for a DIR without /A: hidden and system entries stay out. parseAttributes starts
  // from zeros instead, so giving /A drops this default.
  std::uint8_t excluded = host::attribute::hidden | host::attribute::system;
};

// One step of the /O order; a minus before the letter sets reversed.
struct SortKey {
  char field;  // N, E, S, D or G
  bool reversed;
};

struct Options {
  bool wide = false;
  bool bare = false;
  bool paged = false;
  bool subdirectories = false;
  bool lowerCase = false;
  AttributeFilter filter;
  // Keys in order of weight. Empty means the order in which the search delivers the entries.
  std::vector<SortKey> order;
  // Empty when no path was given; directoryCommand then lists the current directory.
  std::vector<std::string> paths;
};

// What a summary line shows. The file count includes directories, the bytes do not.
struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// Expects an upper-case letter, which applySwitch provides. Zero stands for an unknown letter and
// makes parseAttributes fail.
std::uint8_t attributeBit(char letter) {
  switch (letter) {
    case 'D':
      return host::attribute::directory;
    case 'R':
      return host::attribute::readOnly;
    case 'H':
      return host::attribute::hidden;
    case 'S':
      return host::attribute::system;
    case 'A':
      return host::attribute::archive;
    default:
      return 0;
  }
}

// "/A" alone shows everything; "/A:D-H" asks for directories that are not hidden.
std::optional<AttributeFilter> parseAttributes(std::string_view letters) {
  AttributeFilter filter{0, 0};
  if (letters.starts_with(':')) {
    letters.remove_prefix(1);
  }
  for (std::size_t at = 0; at < letters.size(); ++at) {
    const bool negated = letters[at] == '-';
    // Steps from the minus to its letter; a minus at the very end has none, and the switch is
    // refused.
    if (negated && ++at == letters.size()) {
      return std::nullopt;
    }
    const std::uint8_t bit = attributeBit(letters[at]);
    if (bit == 0) {
      return std::nullopt;
    }
    (negated ? filter.excluded : filter.required) |= bit;
  }
  return filter;
}

// "/O" alone lists directories first, then by name.
std::optional<std::vector<SortKey>> parseOrder(std::string_view letters) {
  if (letters.starts_with(':')) {
    letters.remove_prefix(1);
  }
  // Tested after the colon is gone, so "/O:" means the same as "/O".
  if (letters.empty()) {
    return std::vector<SortKey>{{'G', false}, {'N', false}};
  }
  std::vector<SortKey> order;
  for (std::size_t at = 0; at < letters.size(); ++at) {
    const bool reversed = letters[at] == '-';
    if (reversed && ++at == letters.size()) {
      return std::nullopt;
    }
    const char field = letters[at];
    if (std::string_view("NESDG").find(field) == std::string_view::npos) {
      return std::nullopt;
    }
    order.push_back({field, reversed});
  }
  return order;
}

// Applies one switch; false for a switch DIR does not know.
bool applySwitch(Options& options, std::string_view word) {
  // Drops the slash and folds case once, so the comparisons here and in the two parsers need upper
  // case only. The string must outlive the view taken of it below.
  const std::string upper = host::dos_names::toUpper(word.substr(1));
  const std::string_view name = upper;
  if (name == "W") {
    options.wide = true;
  } else if (name == "B") {
    options.bare = true;
  } else if (name == "P") {
    options.paged = true;
  } else if (name == "S") {
    options.subdirectories = true;
  } else if (name == "L") {
    options.lowerCase = true;
  } else if (name.starts_with('A')) {
    // /A and /O carry their letters in the same word, hence the prefix test; the other switches
    // must match whole, so "/WX" is refused.
    const auto filter = parseAttributes(name.substr(1));
    if (!filter) {
      return false;
    }
    options.filter = *filter;
  } else if (name.starts_with('O')) {
    auto order = parseOrder(name.substr(1));
    if (!order) {
      return false;
    }
    options.order = std::move(*order);
  } else {
    return false;
  }
  return true;
}

// Switches may stand anywhere and run together ("dir/w/b", "dir *.txt/o").
std::optional<Options> parseOptions(std::string_view arguments) {
  Options options;
  for (const std::string& word : words(arguments)) {
    std::string_view rest = word;
    const std::size_t slash = rest.find('/');
    // Text before the first slash is a path: "*.txt/o" gives the path "*.txt" and then the switch
    // "/o". With no slash, substr takes the whole word.
    if (slash != 0 && !rest.empty()) {
      options.paths.emplace_back(rest.substr(0, slash));
    }
    if (slash == std::string_view::npos) {
      continue;
    }
    rest.remove_prefix(slash);
    while (!rest.empty()) {
      // The search starts at 1 to pass the slash that opens this switch. "/w/b" finds the next one
      // at 2, applies "/w" and leaves "/b".
      const std::size_t next = rest.find('/', 1);
      if (!applySwitch(options, rest.substr(0, next))) {
        return std::nullopt;
      }
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
    }
  }
  return options;
}

// Puts commas in from the right, so the positions still to come are not shifted: 1234567 becomes
// "1234,567" and then "1,234,567". Three digits or fewer stay as they are.
std::string withSeparators(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) {
    digits.insert(at - 3, 1, ',');
  }
  return digits;
}

// The width is compared before subtracting, since the unsigned difference would wrap for a longer
// text. Such a text is returned uncut.
std::string rightAligned(std::string_view text, std::size_t width) {
  std::string aligned(text.size() < width ? width - text.size() : 0, ' ');
  aligned += text;
  return aligned;
}

// Pads with blanks on the right; a text longer than the width is kept whole and pushes later
// columns along.
std::string leftAligned(std::string_view text, std::size_t width) {
  std::string aligned(text);
  if (aligned.size() < width) {
    aligned.append(width - aligned.size(), ' ');
  }
  return aligned;
}

// "12-24-26  3:07a": the US form DOS uses without a country setting.
std::string dateAndTime(std::uint16_t date, std::uint16_t time) {
  // Unpacks the DOS formats: day in 5 bits, month in 4, years since 1980 in the top 7; minutes in
  // 6 bits above the seconds, hour in the top 5. Date 23960 is day 24, month 12, year 46, thus
  // 2026, shown as "26".
  const int day = date & 0x1f;
  const int month = (date >> 5) & 0x0f;
  const int year = (1980 + (date >> 9)) % 100;
  const int hour = time >> 11;
  const int minute = (time >> 5) & 0x3f;
  // Hour 0 is shown as 12 with "a" and hour 12 as 12 with "p"; 15 becomes 3 with "p".
  const int twelveHour = hour % 12 == 0 ? 12 : hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", month, day, year, twelveHour,
                minute, hour < 12 ? 'a' : 'p');
  return text;
}

// Without a dot, find gives npos and substr returns the whole name. For "." and ".." the result is
// empty, which is why entryLine treats them apart.
std::string_view baseName(std::string_view name) { return name.substr(0, name.find('.')); }

std::string_view extensionOf(std::string_view name) {
  const std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool isDirectoryEntry(const host::FindEntry& entry) {
  return (entry.attributes & host::attribute::directory) != 0;
}

// All required bits must be present and no excluded one. With "/A:D-H" a hidden directory meets
// the first test and fails the second.
bool selected(const host::FindEntry& entry, const AttributeFilter& filter) {
  return (entry.attributes & filter.required) == filter.required &&
         (entry.attributes & filter.excluded) == 0;
}

// Negative, zero or positive as a sorts before, with or after b, before any reversal.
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
      // The date fills the upper 16 bits, so the time decides only between entries of the same
      // date.
      return threeWay((std::uint32_t{a.date} << 16) | a.time,
                      (std::uint32_t{b.date} << 16) | b.time);
    case 'G':
      // The negation makes directories false, and false sorts before true, so they come first.
      return threeWay(!isDirectoryEntry(a), !isDirectoryEntry(b));
    default:
      return 0;
  }
}

// The first key that tells two entries apart decides. Entries equal under all keys keep their
// search order, because the sort is stable.
void sortEntries(std::vector<host::FindEntry>& entries, const std::vector<SortKey>& order) {
  if (order.empty()) {
    return;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const host::FindEntry& a, const host::FindEntry& b) {
                     for (const SortKey& key : order) {
                       const int compared = compareBy(key, a, b);
                       if (compared != 0) {
                         return key.reversed ? compared > 0 : compared < 0;
                       }
                     }
                     // Equal entries must compare false both ways, reversed keys included, or the
                     // ordering would be invalid for std::stable_sort.
                     return false;
                   });
}

// Where a DIR argument points: the directory to list and the pattern of names in it.
struct Target {
  std::string directory;  // as written, "" for the current one
  std::string pattern;    // "*.*", "FTP.*", ...
};

// Settles what it can from the text alone before asking DOS for attributes. A wildcard is ruled
// out first because it cannot name a single directory; a path that does not exist counts as a name
// pattern.
bool namesDirectory(host::Dos& dos, std::string_view path) {
  if (path.empty() || namesDirectoryOnly(path) || path == "." || path == ".." ||
      path.ends_with("\\.") || path.ends_with("\\..")) {
    return true;
  }
  if (host::dos_names::hasWildcard(path)) {
    return false;
  }
  const auto found = dos.attributes(path);
  return found.ok() && (found.value & host::attribute::directory) != 0;
}

// A directory is listed whole with "*.*"; anything else is split into its directory part and a
// pattern, so "FTP" that is no directory becomes "FTP.*".
Target targetOf(host::Dos& dos, std::string_view path) {
  if (namesDirectory(dos, path)) {
    return {std::string(path), "*.*"};
  }
  std::string pattern(namePart(path));
  // A name without an extension lists every extension, as "*" lists everything.
  if (pattern.find('.') == std::string::npos) {
    pattern += ".*";
  }
  return {std::string(directoryPart(path)), pattern};
}

// Prints the listings of one DIR command. It refers to the session and options without owning
// them, so both must outlive it. The row count, the totals and the stop flag carry over from one
// path to the next.
class Listing {
 public:
  Listing(Session& session, const Options& options) : session_(session), options_(options) {}

  // Lists one argument; false when nothing at all was found.
  bool list(std::string_view path) {
    const Target target = targetOf(session_.dos, path);
    // The full path serves for display and the drive letter; the searches use the directory as
    // written. An empty directory stands for the current one and is passed as ".".
    const auto full = qualify(session_.dos, target.directory.empty() ? "." : target.directory);
    if (!full) {
      line(std::string(message::invalidDirectory));
      return false;
    }
    if (!options_.bare) {
      header(target.directory);
    }
    const bool found = listTree(target.directory, *full, target.pattern);
    if (!found) {
      if (!options_.bare) {
        line("");
      }
      line(std::string(message::fileNotFound));
      return false;
    }
    if (options_.subdirectories && !options_.bare) {
      line("");
      line("     Total files listed:");
      summary(grand_);
    }
    if (!options_.bare) {
      freeSpace(target.directory);
    }
    return true;
  }

  [[nodiscard]] bool stopped() const { return stopped_; }

 private:
  void header(std::string_view directory) {
    // Falls back to the current drive when the path cannot be qualified.
    const std::optional<std::uint8_t> drive = driveOf(directory);
    line("");
    line(std::string(" Volume in drive ") +
         static_cast<char>('A' + drive.value_or(session_.dos.currentDrive())) + " has no label");
  }

  // Zero-based drive, taken from the letter that begins the qualified path: "C:\DOS" gives 2. A
  // path without a drive is thereby resolved too.
  [[nodiscard]] std::optional<std::uint8_t> driveOf(std::string_view path) const {
    const auto full = qualify(session_.dos, path.empty() ? "." : path);
    if (!full) {
      return std::nullopt;
    }
    return static_cast<std::uint8_t>(full->front() - 'A');
  }

  // One directory and, with /S, those below it; true when any entry was listed.
  bool listTree(const std::string& directory, const std::string& full, const std::string& pattern) {
    std::vector<host::FindEntry> entries = find(directory, pattern);
    const bool any = !entries.empty();
    if (any) {
      show(full, entries);
    }
    if (!options_.subdirectories) {
      return any;
    }
    bool below = false;
    // A second search with "*.*", because the directories to descend into need not match the
    // pattern: "*.TXT" would miss most of them.
    for (const host::FindEntry& entry : find(directory, "*.*")) {
      // The dot entries must be passed over, or the recursion would return to this directory or
      // its parent without end.
      if (stopped_ || !isDirectoryEntry(entry) || entry.name == "." || entry.name == "..") {
        continue;
      }
      const std::string sub = joinPath(directory.empty() ? "." : directory, entry.name);
      // The call stands before "|| below" so that it runs even after an earlier subdirectory had a
      // match; the other way round, short-circuiting would skip the rest.
      below = listTree(sub, joinPath(full, entry.name), pattern) || below;
    }
    return any || below;
  }

  // Collects the entries that pass the filter, with "." and ".." ahead of the sorted rest.
  std::vector<host::FindEntry> find(const std::string& directory, const std::string& pattern) {
    std::vector<host::FindEntry> entries;
    host::Dos& dos = session_.dos;
    // DOS's own search shows "." and ".." in every directory but the root.
    if (!isRoot(directory) && pattern == "*.*" &&
        (options_.filter.required & ~host::attribute::directory) == 0 &&
        (options_.filter.excluded & host::attribute::directory) == 0) {
      const auto self = dos.attributes(directory.empty() ? "." : directory);
      // Adds them only if the directory exists; otherwise the result would not be empty and list
      // could not report that nothing was found.
      if (self.ok()) {
        entries.push_back(host::FindEntry{".", host::attribute::directory, 0, 0, 0});
        entries.push_back(host::FindEntry{"..", host::attribute::directory, 0, 0, 0});
      }
    }
    host::FindState search;
    for (auto found = dos.findFirst(joinPath(directory, pattern), everyEntry, search); found.ok();
         found = dos.findNext(search)) {
      if (selected(found.value, options_.filter)) {
        entries.push_back(found.value);
      }
    }
    // "." and ".." keep their place at the head, as DOS lists them.
    const auto rest = std::find_if(entries.begin(), entries.end(), [](const host::FindEntry& e) {
      return e.name != "." && e.name != "..";
    });
    // Copies the tail out before erasing it, sorts the copy and appends it, so no sort key can
    // move the dot entries.
    std::vector<host::FindEntry> sorted(rest, entries.end());
    sortEntries(sorted, options_.order);
    entries.erase(rest, entries.end());
    entries.insert(entries.end(), sorted.begin(), sorted.end());
    return entries;
  }

  // A qualified root such as "C:\" has exactly three characters; a path that cannot be qualified
  // does not count as root.
  [[nodiscard]] bool isRoot(const std::string& directory) const {
    const auto full = qualify(session_.dos, directory.empty() ? "." : directory);
    return full && full->size() == 3;
  }

  // Prints one directory's entries in the chosen form and adds its counts to the grand totals.
  void show(const std::string& full, const std::vector<host::FindEntry>& entries) {
    Totals here;
    if (!options_.bare) {
      line(" Directory of " + full);
      line("");
    }
    std::string row;
    int inRow = 0;
    for (const host::FindEntry& entry : entries) {
      // Skipped before counting, and left out because bare output consists of names only.
      if (options_.bare && (entry.name == "." || entry.name == "..")) {
        continue;
      }
      ++here.files;
      if (!isDirectoryEntry(entry)) {
        here.bytes += entry.size;
      }
      if (options_.bare) {
        // With /S the names come from several directories, so each is written with its full path.
        line(options_.subdirectories ? joinPath(full, cased(entry.name)) : cased(entry.name));
      } else if (options_.wide) {
        // Built by appending: GCC 12 sees a false overlap (-Wrestrict) in "[" + name + "]".
        std::string shown = cased(entry.name);
        if (isDirectoryEntry(entry)) {
          shown.insert(shown.begin(), '[');
          shown += ']';
        }
        row += leftAligned(shown, wideColumnWidth);
        // A full row is written at once and cleared; a last row of fewer than five names is
        // written after the loop.
        if (++inRow == wideColumns) {
          line(row);
          row.clear();
          inRow = 0;
        }
      } else {
        line(entryLine(entry));
      }
    }
    if (!row.empty()) {
      line(row);
    }
    grand_.files += here.files;
    grand_.bytes += here.bytes;
    if (!options_.bare) {
      summary(here);
      if (options_.subdirectories) {
        line("");
      }
    }
  }

  // Lowers A to Z only and leaves other bytes alone. It works on a copy, so the entry keeps its
  // name for searching and joining.
  [[nodiscard]] std::string cased(std::string_view name) const {
    std::string shown(name);
    if (options_.lowerCase) {
      std::transform(shown.begin(), shown.end(), shown.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    }
    return shown;
  }

  // Columns: name 8, a blank, extension 3, size or " <DIR>" 14, a blank, then date and time. A
  // size of 1234567 prints as "1,234,567" after five blanks.
  [[nodiscard]] std::string entryLine(const host::FindEntry& entry) const {
    const bool dots = entry.name == "." || entry.name == "..";
    std::string text =
        leftAligned(cased(dots ? std::string_view(entry.name) : baseName(entry.name)), 8);
    text += ' ';
    text += leftAligned(cased(dots ? std::string_view{} : extensionOf(entry.name)), 3);
    text += isDirectoryEntry(entry) ? leftAligned(" <DIR>", 14)
                                    : rightAligned(withSeparators(entry.size), 14);
    text += ' ';
    text += dateAndTime(entry.date, entry.time);
    return text;
  }

  void summary(const Totals& totals) {
    line(rightAligned(std::to_string(totals.files), 9) + " file(s)" +
         rightAligned(withSeparators(totals.bytes), 15) + " bytes");
  }

  void freeSpace(std::string_view directory) {
    const std::optional<std::uint8_t> drive = driveOf(directory);
    // DOS numbers drives from 1 in this call and takes 0 for the current one, so C:, index 2, is
    // passed as 3. A failed query prints as 0.
    const auto free = session_.dos.freeSpace(drive ? static_cast<std::uint8_t>(*drive + 1) : 0);
    line(rightAligned(withSeparators(free.ok() ? free.value : 0), 32) + " bytes free");
  }

  // Every line of the listing goes through here. The break is checked before writing, and stopped_
  // stays set, so later calls write nothing even if the break is no longer pending.
  void line(const std::string& text) {
    if (stopped_ || session_.console().breakPending()) {
      stopped_ = true;
      return;
    }
    session_.io().writeLine(text);
    // Rows are counted across directories and paths, so a page can span several of them; the count
    // restarts before the wait.
    if (options_.paged && ++rows_ == rowsPerPage) {
      rows_ = 0;
      waitForKey(session_);
    }
  }

  Session& session_;
  const Options& options_;
  Totals grand_;
  int rows_ = 0;
  bool stopped_ = false;
};

}  // namespace

// The options live in this function for as long as the Listing that refers to them.
void directoryCommand(Session& session, std::string_view arguments) {
  const std::optional<Options> options = parseOptions(arguments);
  if (!options) {
    session.io().writeLine(message::invalidSwitch);
    return;
  }
  Listing listing(session, *options);
  if (options->paths.empty()) {
    listing.list("");
    return;
  }
  for (const std::string& path : options->paths) {
    listing.list(path);
    // Checked after each path, so a break ends the whole command and not just the current listing.
    if (listing.stopped()) {
      return;
    }
  }
}

}  // namespace shell
