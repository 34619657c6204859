#include "shell/commands/directory_listing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/commands/directory_entries.h"
#include "shell/commands/directory_options.h"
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

// What a summary line shows. The file count includes directories, the bytes do not.
struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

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

  std::vector<host::FindEntry> find(const std::string& directory, const std::string& pattern) {
    std::vector<host::FindEntry> entries;
    host::Dos& dos = session_.dos;
    // DOS's own search shows "." and ".." in every directory but the root.
    if (!isRoot(directory) && pattern == "*.*" &&
        (options_.filter.required & ~host::attribute::directory) == 0 &&
        (options_.filter.excluded & host::attribute::directory) == 0) {
      const auto self = dos.attributes(directory.empty() ? "." : directory);
      if (self.ok()) {
        entries.push_back(host::FindEntry{".", host::attribute::directory, 0, {}});
        entries.push_back(host::FindEntry{"..", host::attribute::directory, 0, {}});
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

  void show(const std::string& full, const std::vector<host::FindEntry>& entries) {
    Totals here;
    if (!options_.bare) {
      line(" Directory of " + full);
      line("");
    }
    std::string row;
    int inRow = 0;
    for (const host::FindEntry& entry : entries) {
      if (options_.bare && (entry.name == "." || entry.name == "..")) {
        continue;
      }
      ++here.files;
      if (!isDirectoryEntry(entry)) {
        here.bytes += entry.size;
      }
      showOne(full, entry, row, inRow);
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

  // One entry: a line of its own, or a column of /W's `row` (`inRow` entries so far).
  void showOne(const std::string& full, const host::FindEntry& entry, std::string& row,
               int& inRow) {
    if (options_.bare) {
      line(options_.subdirectories ? joinPath(full, cased(entry.name)) : cased(entry.name));
      return;
    }
    if (!options_.wide) {
      line(entryLine(entry));
      return;
    }
    // Built by appending: GCC 12 sees a false overlap (-Wrestrict) in "[" + name + "]".
    std::string shown = cased(entry.name);
    if (isDirectoryEntry(entry)) {
      shown.insert(shown.begin(), '[');
      shown += ']';
    }
    row += leftAligned(shown, wideColumnWidth);
    if (++inRow == wideColumns) {
      line(row);
      row.clear();
      inRow = 0;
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

  [[nodiscard]] std::string entryLine(const host::FindEntry& entry) const {
    const bool dots = entry.name == "." || entry.name == "..";
    std::string text =
        leftAligned(cased(dots ? std::string_view(entry.name) : baseName(entry.name)), 8);
    text += ' ';
    text += leftAligned(cased(dots ? std::string_view{} : extensionOf(entry.name)), 3);
    text += isDirectoryEntry(entry) ? leftAligned(" <DIR>", 14)
                                    : rightAligned(withSeparators(entry.size), 14);
    text += ' ';
    const auto [date, time] = entry.written.packed();
    text += dateAndTime(date, time);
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
