#pragma once
// Files written and closed whose flush to disk waits for the point that needs it, so that a
// file deleted meanwhile (the run's script, written, run and deleted) costs no flush at all.
// Only names are kept, never descriptors: a program short of handles has as many as before.
// At the flush each file is opened again and flushed if it is still the file written; a file
// that a handle created has its directory flushed as well, after the files.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/dos/dos.h"
#include "host/dos/posix/beneath.h"

namespace host {

class WaitingFlushes {
 public:
  // Each file is opened again beneath the drives' directories, as every other name is.
  explicit WaitingFlushes(Beneath& beneath) : beneath_(beneath) {}
  WaitingFlushes(const WaitingFlushes&) = delete;
  WaitingFlushes& operator=(const WaitingFlushes&) = delete;
  // Flushes what is still waiting: the end of the services is a point that needs it, though
  // a failure can no longer be told.
  ~WaitingFlushes();

  // The regular file `file`, written and closed, lies at the host path `path`; `createdIn` is
  // the directory of an entry the handle made, empty otherwise. Fails, with the errno as its
  // cause, when flushing the others, as too many wait, fails.
  DosStatus add(std::string path, const struct stat& file, std::string createdIn);

  // Flushes every waiting file, then the directories of those created; a failure carries the
  // first errno. Nothing waits afterwards, whatever failed.
  DosStatus flushAll();

  // The entry at `path` was deleted: a file waiting there is no longer worth a flush.
  void deleted(const std::string& path);
  // The entry at `from` is now at `to`, in `directory`.
  void renamed(const std::string& from, const std::string& to, const std::string& directory);

  [[nodiscard]] bool empty() const { return files_.empty(); }

 private:
  struct Waiting {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    std::string createdIn;
  };

  // Enough for any run; an interactive session copying many files flushes now and then.
  static constexpr std::size_t kMostWaiting = 64;

  // Flushes the file at `path` if it is still the one written.
  DosStatus flushIfStill(const Waiting& waiting);

  Beneath& beneath_;
  std::vector<Waiting> files_;
};

}  // namespace host
