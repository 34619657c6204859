/*
 * Maps DOS drive letters to host directories and remembers each drive's current directory and the
 * selected drive. A table is built from the environment's drive settings or, without any, from the
 * start directory alone; the system drive is added last. Building throws StartupError for a setup
 * that cannot work, while parse returns nothing for bad text. Roots are compared as plain text,
 * which works only because they are made canonical first. An empty hostRoot marks a drive that
 * does not exist, and the accessors depend on that.
 */
#include "host/dos/drive_table.h"

#include <algorithm>

#include "host/dos/dos_names.h"
#include "host/dos/host_directories.h"
#include "host/dos/settings.h"

namespace host {
namespace {

std::string variableName(std::uint8_t drive) {
  return std::string(settings::drivePrefix) + DriveTable::letter(drive);
}

// The part of `path` below `root`, or nothing when `root` does not hold it. Both canonical;
// a root that ends in a separator is the root of a file system ("/", "C:\" on Windows).
std::optional<std::string> below(const std::string& root, const std::string& path) {
  const char separator = hostSeparator();
  // Such a root already ends at a component boundary, so a prefix match is enough: "/" and
  // "/pkt/in" leave "pkt/in".
  if (!root.empty() && root.back() == separator) {
    if (path.starts_with(root)) {
      return path.substr(root.size());
    }
    return std::nullopt;
  }
  if (path == root) {
    return std::string();
  }
  // The separator test keeps "/data" from claiming "/database", while "/data/in" leaves "in".
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
      path[root.size()] == separator) {
    return path.substr(root.size() + 1);
  }
  return std::nullopt;
}

// "pkt/in" -> "PKT\IN"; nothing when a component is no 8.3 name or the path is too long.
std::optional<std::string> dosDirectoryOf(std::string_view relative) {
  std::string result;
  while (!relative.empty()) {
    const std::size_t slash = relative.find(hostSeparator());
    const auto component = dosFormOfHostName(relative.substr(0, slash));
    if (!component || !dos_names::isValidName(*component)) {
      return std::nullopt;
    }
    if (!result.empty()) {
      result += '\\';
    }
    result += dos_names::toUpper(*component);
    relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
  }
  // The limit applies to the joined form, backslashes included, but without a drive or leading
  // backslash.
  if (result.size() > DriveTable::maxDirectoryLength) {
    return std::nullopt;
  }
  return result;
}

// A tab ends the directory field and a line feed ends the line in a saved table, so neither may
// appear raw in a host root. The percent sign is escaped too, so that unescape can restore the
// text exactly: "a%b" becomes "a%25b".
std::string escape(std::string_view text) {
  std::string result;
  for (const char c : text) {
    switch (c) {
      case '%':
        result += "%25";
        break;
      case '\t':
        result += "%09";
        break;
      case '\n':
        result += "%0A";
        break;
      default:
        result += c;
    }
  }
  return result;
}

// Accepts just the three codes that escape writes. Anything else after a percent sign, such as
// "%41" or a code cut off by the end of the text, makes the whole text invalid.
std::optional<std::string> unescape(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      result += text[i];
      continue;
    }
    const std::string_view code = text.substr(i + 1, 2);
    if (code == "25") {
      result += '%';
    } else if (code == "09") {
      result += '\t';
    } else if (code == "0A") {
      result += '\n';
    } else {
      return std::nullopt;
    }
    // Skips the two digits; the loop's own step passes the percent sign.
    i += 2;
  }
  return result;
}

// Exactly one upper-case letter is accepted: "C" gives 2, while "c" and "CD" give nothing.
std::optional<std::uint8_t> driveOfLetter(std::string_view text) {
  if (text.size() != 1 || text[0] < 'A' || text[0] > 'Z') {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(text[0] - 'A');
}

// A drive setting "BRIXSEL_DRIVE_<letter>=value" among the environment's entries.
struct DriveSetting {
  std::uint8_t drive;
  std::string name;
  std::string value;
};

std::optional<DriveSetting> driveSettingOf(const std::string& entry) {
  // The split is at the first equals sign, so the value may contain more of them.
  const std::size_t equals = entry.find('=');
  if (equals == std::string::npos) {
    return std::nullopt;
  }
  std::string name = entry.substr(0, equals);
  const auto setting = settings::settingOf(name);
  if (!setting || !setting->starts_with(settings::drivePrefix)) {
    return std::nullopt;  // not a drive; unknown names are told apart by the settings
  }
  const auto drive = driveOfLetter(std::string_view(*setting).substr(settings::drivePrefix.size()));
  // The name is kept as the environment spells it, so that error messages show what the user
  // wrote.
  return DriveSetting{*drive, std::move(name), entry.substr(equals + 1)};
}

// The canonical directory a setting names; throws StartupError for one the drive cannot use.
std::string rootOf(const DriveSetting& setting) {
  if (setting.drive == DriveTable::systemDrive) {
    throw StartupError(setting.name + " cannot be set: Z: is the system drive");
  }
  // A relative path is never resolved; it ends in the same error as a missing directory.
  const auto root =
      isAbsoluteHostPath(setting.value) ? canonicalDirectory(setting.value) : std::nullopt;
  if (!root) {
    throw StartupError(setting.name + "=" + setting.value +
                       " does not name an existing directory by an absolute path");
  }
  return *root;
}

// One drive's line of a saved table: "<letter> <ro|rw> <directory>\t<host root>".
struct DriveLine {
  std::uint8_t drive;
  bool readOnly;
  // A view into the parsed text, valid only as long as that text, so parse copies it. The host
  // root is owned because unescape builds a new string.
  std::string_view directory;
  std::string hostRoot;
};

std::optional<DriveLine> driveLineOf(std::string_view line) {
  const std::size_t tab = line.find('\t');
  // In "C rw PKT\IN", followed by a tab and the root, the letter is at 0, the spaces at 1 and 4,
  // the flags at 2 and 3, and the directory runs from 5 to the tab.
  if (line.size() < 5 || line[1] != ' ' || line[4] != ' ' || tab == std::string_view::npos) {
    return std::nullopt;
  }
  const auto drive = driveOfLetter(line.substr(0, 1));
  const std::string_view flags = line.substr(2, 2);
  const auto root = unescape(line.substr(tab + 1));
  if (!drive || (flags != "ro" && flags != "rw") || !root || root->empty()) {
    return std::nullopt;
  }
  // The checks above leave no tab among the first five characters, so the subtraction cannot wrap.
  // A tab right at 5 gives an empty directory, the drive's root.
  const std::string_view directory = line.substr(5, tab - 5);
  if (directory.size() > DriveTable::maxDirectoryLength) {
    return std::nullopt;
  }
  return DriveLine{*drive, flags == "ro", directory, *root};
}

}  // namespace

DriveTable DriveTable::fromEnvironment(const std::vector<std::string>& environment,
                                       const std::string& startDirectory,
                                       const std::string& systemDirectory) {
  const auto start = canonicalDirectory(startDirectory);
  if (!start) {
    throw StartupError("the start directory " + startDirectory + " cannot be resolved");
  }
  // A system directory that cannot be resolved is no error: it becomes an empty string, and the
  // table simply has no Z:.
  const auto system = systemDirectory.empty() ? std::nullopt : canonicalDirectory(systemDirectory);
  return fromCanonical(environment, *start, system.value_or(std::string()));
}

DriveTable DriveTable::fromCanonical(const std::vector<std::string>& environment,
                                     const std::string& start, const std::string& system) {
  DriveTable table;
  // With at least one drive setting, the start directory must lie on one of those drives. With
  // none, the default drive is rooted at the start directory itself, so its current directory
  // stays empty.
  if (table.mountDriveSettings(environment)) {
    table.startOnDriveHolding(start);
  } else {
    table.drives_[defaultDrive].hostRoot = start;
    table.current_ = defaultDrive;
  }
  table.mountSystemDrive(system);
  return table;
}

bool DriveTable::mountDriveSettings(const std::vector<std::string>& environment) {
  // BRIXSEL_DRIVE_c and BRIXSEL_DRIVE_C are one drive: said twice alike it is one setting,
  // said twice apart it is a mistake that no choice of ours would put right.
  std::array<std::optional<DriveSetting>, driveCount> setBy{};
  for (const std::string& entry : environment) {
    const auto setting = driveSettingOf(entry);
    if (!setting) {
      continue;
    }
    std::string root = rootOf(*setting);
    const auto& earlier = setBy[setting->drive];
    // Canonical roots are compared, not the values as written, so two spellings of the same
    // directory do not conflict.
    if (earlier && drives_[setting->drive].hostRoot != root) {
      throw StartupError(earlier->name + "=" + earlier->value + " and " + setting->name + "=" +
                         setting->value + " both set drive " + letter(setting->drive) +
                         ": (set it once)");
    }
    drives_[setting->drive].hostRoot = std::move(root);
    setBy[setting->drive] = setting;
  }
  return std::any_of(setBy.begin(), setBy.end(), [](const auto& by) { return by.has_value(); });
}

std::optional<std::uint8_t> DriveTable::deepestDriveHolding(const std::string& path) const {
  // Between drives over the same directory, the first letter.
  std::optional<std::uint8_t> deepest;
  // The loop stops short of the system drive, so the start directory is never placed on it.
  for (std::uint8_t drive = 0; drive < systemDrive; ++drive) {
    const std::string& root = drives_[drive].hostRoot;
    if (root.empty() || !below(root, path)) {
      continue;
    }
    // All candidates hold the same path, so the longer root is the deeper one. With C: at "/data"
    // and D: at "/data/pkt", a start in "/data/pkt/in" picks D:. The strict comparison keeps the
    // first letter when roots are equal.
    if (!deepest || root.size() > drives_[*deepest].hostRoot.size()) {
      deepest = drive;
    }
  }
  return deepest;
}

void DriveTable::startOnDriveHolding(const std::string& start) {
  const auto drive = deepestDriveHolding(start);
  if (!drive) {
    throw StartupError("the start directory " + start +
                       " is on no drive: set BRIXSEL_DRIVE_C (or another "
                       "BRIXSEL_DRIVE_<letter>) to it or to a directory above it");
  }
  // The inner result can be dereferenced because deepestDriveHolding returns only a drive whose
  // root holds the path. In the D: example "in" becomes "IN".
  const auto dosDirectory = dosDirectoryOf(*below(drives_[*drive].hostRoot, start));
  if (!dosDirectory) {
    throw StartupError("the start directory " + start + " is no valid DOS path on drive " +
                       letter(*drive) + ": (8.3 names, at most 63 characters): set " +
                       variableName(*drive) + " to it, or start in a directory of 8.3 names");
  }
  drives_[*drive].currentDirectory = *dosDirectory;
  current_ = *drive;
}

void DriveTable::mountSystemDrive(const std::string& system) {
  // Without its directory there is no Z:; a command then fails as DOS fails without its
  // interpreter, and a COMSPEC naming another one still works.
  if (!system.empty()) {
    drives_[systemDrive].hostRoot = system;
    drives_[systemDrive].readOnly = true;
  }
}

DriveTable DriveTable::fromProcess(const std::string& systemDirectory) {
  return fromProcess(processEnvironment(), systemDirectory);
}

// The system directory is passed on as given, unlike in fromEnvironment, so the caller has to
// supply it in canonical form, or empty for no Z:.
DriveTable DriveTable::fromProcess(const std::vector<std::string>& environment,
                                   const std::string& systemDirectory) {
  const auto cwd = workingDirectory();
  if (!cwd) {
    throw StartupError("the start directory cannot be determined");
  }
  const auto start = canonicalWorkingDirectory(*cwd);
  if (!start) {
    throw StartupError("the start directory " + *cwd + " cannot be resolved");
  }
  return fromCanonical(environment, *start, systemDirectory);
}

bool DriveTable::exists(std::uint8_t drive) const {
  // The range test must come first, as it keeps the array index in bounds for every method that
  // calls exists.
  return drive < driveCount && !drives_[drive].hostRoot.empty();
}

bool DriveTable::isReadOnly(std::uint8_t drive) const {
  return exists(drive) && drives_[drive].readOnly;
}

// A missing drive yields a reference to a lasting empty string, so callers need no separate check
// before reading it.
const std::string& DriveTable::hostRoot(std::uint8_t drive) const {
  static const std::string none;
  return exists(drive) ? drives_[drive].hostRoot : none;
}

bool DriveTable::selectDrive(std::uint8_t drive) {
  if (!exists(drive)) {
    return false;
  }
  current_ = drive;
  return true;
}

const std::string& DriveTable::currentDirectory(std::uint8_t drive) const {
  static const std::string none;
  return exists(drive) ? drives_[drive].currentDirectory : none;
}

// Checks only the drive and the length, not that the directory exists; DriveDos::changeDirectory
// walks the path before calling this. On failure the old directory stays.
bool DriveTable::setCurrentDirectory(std::uint8_t drive, std::string dosPath) {
  if (!exists(drive) || dosPath.size() > maxDirectoryLength) {
    return false;
  }
  drives_[drive].currentDirectory = std::move(dosPath);
  return true;
}

// Takes over current directories and the selected drive, but never roots or read-only flags. A
// drive's position is adopted only if both tables root it at the same host directory, since the
// path might mean nothing below another root.
void DriveTable::adoptPositions(const DriveTable& other) {
  for (std::uint8_t drive = 0; drive < driveCount; ++drive) {
    if (exists(drive) && drives_[drive].hostRoot == other.drives_[drive].hostRoot) {
      drives_[drive].currentDirectory = other.drives_[drive].currentDirectory;
    }
  }
  // The same test guards the selected drive; if it fails, this table keeps its own selection.
  if (exists(other.current_) &&
      drives_[other.current_].hostRoot == other.hostRoot(other.current_)) {
    current_ = other.current_;
  }
}

// Writes the text that parse reads back: a "current" line, then one line for each existing drive
// in letter order. The current directory is written unescaped, and driveLineOf reads it the same
// way; just the host root is escaped.
std::string DriveTable::serialize() const {
  std::string text = "current ";
  text += letter(current_);
  text += '\n';
  for (std::uint8_t drive = 0; drive < driveCount; ++drive) {
    if (!exists(drive)) {
      continue;
    }
    const Drive& d = drives_[drive];
    text += letter(drive);
    text += d.readOnly ? " ro " : " rw ";
    text += d.currentDirectory;
    text += '\t';
    text += escape(d.hostRoot);
    text += '\n';
  }
  return text;
}

// One malformed line rejects the whole text, so no partly filled table is returned. Empty text
// fails as well, because it has no "current" line.
std::optional<DriveTable> DriveTable::parse(std::string_view text) {
  DriveTable table;
  bool sawCurrent = false;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
      return std::nullopt;  // every line ends in a line feed
    }
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    if (line.starts_with("current ")) {
      const auto drive = driveOfLetter(line.substr(8));
      if (!drive) {
        return std::nullopt;
      }
      table.current_ = *drive;
      sawCurrent = true;
      continue;
    }
    const auto drive = driveLineOf(line);
    if (!drive) {
      return std::nullopt;
    }
    // A second line for the same drive replaces the first.
    Drive& d = table.drives_[drive->drive];
    d.hostRoot = drive->hostRoot;
    d.readOnly = drive->readOnly;
    d.currentDirectory = std::string(drive->directory);
  }
  // Checked after the loop because the "current" line may come before the line of the drive it
  // names, as it does in serialize's output.
  if (!sawCurrent || !table.exists(table.current_)) {
    return std::nullopt;
  }
  return table;
}

}  // namespace host
