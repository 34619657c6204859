#pragma once
// Finding DOS names among the entries of host directories. A name is first tried in its
// exact spellings (upper case, lower case), which answers most lookups without reading the
// directory. Proving a name absent, or finding it in mixed case, needs more: in a small
// directory every entry, so it is read once and kept as an index (DOS name -> host name),
// checked against the directory's modification time and kept current by this process's own
// changes; in a large one (a packet directory of 100,000 files) trying each of the name's
// 2^letters case spellings is far cheaper than reading the directory, and just as complete,
// since only a to z differ in case.
//
// The directory the run holds the lock on (hold()) is no other run's to change: a name this
// process itself made or removed there is known without asking again, and its own changes
// never make the index read again; its descriptor is kept for the lookups while handles are
// plenty.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/dos/dos_name_table.h"
#include "host/dos/dos_names.h"
#include "host/dos/posix/beneath.h"

namespace host {

// The answer to a lookup: the host entry found, none, or the errno that kept the directory
// from telling (it cannot be searched); a lookup that could not be answered is never "absent".
struct Lookup {
  std::optional<std::string> name;
  int error = 0;
  // The kind of entry found (S_IFMT of the entry itself, a link not followed), when the lookup
  // had to look at it anyway; 0 when it did not.
  mode_t kind = 0;

  [[nodiscard]] bool answered() const { return error == 0; }
};

class DirectoryIndex {
 public:
  // Directories are host paths, each opened beneath the drives' directories when it is asked.
  explicit DirectoryIndex(Beneath& beneath) : beneath_(beneath) {}

  // The host entry of `directory` that DOS name `name` matches, or nothing. When several
  // entries match (names differing only in case), the choice is fixed: the name all in upper
  // case, else the name all in lower case, else the lowest in byte order. It depends on the
  // directory alone, never on how the name was written. A directory that may be searched but
  // not read is answered by trying every spelling.
  Lookup lookUp(const std::string& directory, const dos_names::Component& name);
  // The same, with a lookup that cannot be answered taken as absent.
  std::optional<std::string> find(const std::string& directory, const dos_names::Component& name) {
    return lookUp(directory, name).name;
  }

  // Calls `visit(dosName, hostName)` for every entry with a valid DOS name, each DOS name
  // once (its chosen host entry). False when the directory cannot be read.
  bool forEach(const std::string& directory,
               const std::function<void(const std::string&, const std::string&)>& visit);

  // This process made or removed `hostName` in `directory`.
  void added(const std::string& directory, const std::string& hostName);
  void removed(const std::string& directory, const std::string& hostName);
  // This process renamed `from` in `fromDirectory` to `to` in `toDirectory`: removed() and
  // added() with one look at a directory of both names after it, as nothing of ours comes between.
  void renamed(const std::string& fromDirectory, const std::string& from,
               const std::string& toDirectory, const std::string& to);

  // The run now holds the lock on `directory` (a host path), until another is held.
  void hold(const std::string& directory);
  // The held directory read whole now, when it is no larger than `smallSize` bytes: its index is
  // made, and `others` sees every entry that is no DOS name (a dot name). False when it was not
  // read (larger, or it cannot be read), and then nothing was seen.
  bool readHeld(off_t smallSize, const std::function<void(std::string_view)>& others);
  // Another process (a program the run starts and waits for) may change the held directory:
  // what was learnt of it is forgotten, and it is read again when next needed.
  void handOver();

  // How many times a directory was read whole (for tests and measurements).
  [[nodiscard]] std::uint64_t scans() const { return scans_; }
  // How many lookups tried every spelling of a name instead.
  [[nodiscard]] std::uint64_t probes() const { return probes_; }

 private:
  struct Entries {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    // The directory changed so recently that a further change within the same clock tick
    // would leave its time unchanged: an absence the index shows must be read again.
    bool racy = false;
    DosNameTable names;
  };

  // What is known of the held directory beyond its index: the names this process changed
  // there (DOS name -> host name, or none when it removed it), and the answers found (a host
  // name, or none) while the directory still had the time `modified`.
  struct Held {
    std::string path;
    Descriptor fd;  // for the lookups; none when handles are few
    std::unordered_map<std::string, std::optional<std::string>> own;
    timespec modified{};
    std::unordered_map<std::string, Lookup> known;
    // The last look at it, and the Beneath::Call it was made in (0: none): a later lookup of
    // the same DOS call takes it rather than asking again.
    std::uint64_t toldInCall = 0;
    struct stat told {};
  };

  // The steps of lookUp(), in the order it takes them.
  // The held directory itself, as an entry of its parent.
  [[nodiscard]] std::optional<Lookup> heldItself(const std::string& directory,
                                                 const std::string& dosName) const;
  // A name this process made or removed in the held directory.
  [[nodiscard]] std::optional<Lookup> ownChange(const std::string& dosName) const;
  // The answer when `directory` could not be opened (errno says why).
  Lookup unopened(const std::string& directory);
  // Tells `directory`, open as `opened`, into `status`; false with errno set when it cannot.
  bool tell(const std::string& directory, int opened, struct stat& status);
  // The name's upper or lower case spelling, when either is there or the directory cannot tell.
  static std::optional<Lookup> exactSpelling(int opened, const std::string& dosName);
  // A lookup in the held directory: its time told first, then what is known under that time,
  // else the directory asked (askHeld) and the answer kept.
  Lookup lookUpHeld(const std::string& directory, const Descriptor& opened,
                    const std::string& dosName);
  Lookup askHeld(const std::string& directory, const Descriptor& opened, const struct stat& status,
                 const std::string& dosName);
  // Once neither exact spelling is there, and `status` tells the directory now.
  Lookup lookUpOtherSpellings(const std::string& directory, const Descriptor& opened,
                              const struct stat& status, const std::string& dosName);
  // The directory read anew for the name.
  Lookup fromRescan(const std::string& directory, const Descriptor& opened,
                    const struct stat& status, const std::string& dosName);

  // A descriptor of `directory` for reading: the held one lent, or one of its own.
  Descriptor openForLookup(const std::string& directory);
  [[nodiscard]] bool isHeld(const std::string& directory) const {
    return !held_.path.empty() && directory == held_.path;
  }
  // The answer for a name of the held directory that the time `status` still vouches for.
  std::optional<Lookup> knownInHeld(const struct stat& status, const std::string& dosName);
  // After this process's own change to a held directory without an index: what was known
  // there still holds.
  void refreshHeldTime(const std::string& directory);
  // The time of `directory` now, for refreshTime() and refreshHeldTime().
  bool statNow(const std::string& directory, struct stat& status);
  // The index's answer when it is current, or none.
  std::optional<Lookup> fromIndex(const std::string& directory, int opened,
                                  const struct stat& status, const std::string& dosName);
  // The index of `directory` when the directory has not changed since it was made.
  Entries* unchangedIndex(const std::string& directory, const struct stat& status);
  // Null when the directory (open as `opened`, and just told as `status`) cannot be read;
  // `error` then says why.
  Entries* rescan(const std::string& directory, const Descriptor& opened, const struct stat& status,
                  int* error = nullptr);
  // An index that shows every entry, read anew when it might not.
  Entries* completeIndex(const std::string& directory, const Descriptor& opened);
  // Whether trying every spelling of `dosName` is cheaper than reading the directory: in a
  // large directory a name of few letters is found, or shown absent, by its 2^letters
  // spellings alone.
  static bool probingIsCheaper(const struct stat& directory, std::string_view dosName);
  Lookup probeSpellings(int opened, const std::string& dosName);
  // 0, or the errno of the failed read.
  // A descriptor that was read before is read from its start.
  // `others`, when given, sees the entries that are no DOS names.
  int scan(const Descriptor& opened, const struct stat& status, Entries& into,
           const std::function<void(std::string_view)>* others = nullptr);
  // The held directory's time as one lookup sees it: told now, or the look already made within
  // the same DOS call (see lookUpHeld()).
  bool tellHeld(const std::string& directory, const Descriptor& opened, struct stat& status);
  // A look at the held directory made now (`status`) that later lookups of the call may take.
  void toldHeld(const struct stat& status);
  void refreshTime(const std::string& directory, Entries& index);

  Beneath& beneath_;
  std::unordered_map<std::string, Entries> directories_;
  Held held_;
  // When the directory last looked up was told: a change within two ticks before might
  // still come unseen.
  timespec told_{};
  std::uint64_t scans_ = 0;
  std::uint64_t probes_ = 0;
  // renamed() under way: its removed() leaves the look afterwards to its added().
  bool refreshLater_ = false;
};

}  // namespace host
