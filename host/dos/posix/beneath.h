#pragma once
// Host paths resolved from a descriptor of their drive's directory, never as a string checked
// first and used later: whoever may write into a drive (or above a packet directory) could
// otherwise swap a directory on the way for a link between the check and the use, and lead a
// root run to create, write or read any file. A name is opened in one call beneath the drive's
// directory where the kernel can (openat2 with RESOLVE_BENEATH, no link allowed); a link on the
// way, or a kernel without openat2, takes a walk of O_PATH | O_NOFOLLOW descriptors, one
// component at a time, that follows a link only while where it leads stays inside a drive (any
// drive: links between drives are allowed). Whatever is swapped meanwhile, the call fails rather
// than act outside: a link leading outside every drive is EACCES.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

// An open file descriptor, closed with its owner; or one borrowed, which is not.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  static Descriptor borrowed(int fd) {
    Descriptor descriptor(fd);
    descriptor.owned_ = false;
    return descriptor;
  }
  Descriptor(Descriptor&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), owned_(other.owned_) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
      owned_ = other.owned_;
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  [[nodiscard]] bool isBorrowed() const { return !owned_; }
  // The descriptor, no longer closed here.
  int release() { return std::exchange(fd_, -1); }
  void reset();

 private:
  int fd_ = -1;
  bool owned_ = true;
};

// Where a resolution ended: the entry `name` of the directory `directory`, an absolute host
// path with no link on the way, on the drive root numbered `root`.
struct Location {
  std::string directory;
  std::string name;
  std::size_t root = 0;

  [[nodiscard]] std::string full() const;
};

enum class LastLink : bool { follow, refuse };

class Beneath {
 public:
  struct Root {
    std::string path;  // canonical: absolute, no link on the way
    bool writable = false;
    // A single file rather than a directory: the installed interpreter that the system drive's
    // COMMAND.COM links to, which may be looked at and read, never written.
    bool file = false;
  };

  explicit Beneath(std::vector<Root> roots);
  Beneath(const Beneath&) = delete;
  Beneath& operator=(const Beneath&) = delete;

  // One DOS call under way: while it lives, the first directory that openDirectory() or
  // openDirectoryToRead() opens is kept and lent again to the call's later steps, so that its
  // checks and its change (look at the entry, then rename it) resolve the directory once. One
  // at most, so that a call needs no more descriptors at once than before; others are opened
  // as without a call. None outlives the call: a directory that a neighbour moves away
  // (outside the drives) after it was resolved is never followed into another call, each of
  // which resolves it anew. Calls nest; the outermost one ends the keeping.
  class Call {
   public:
    explicit Call(Beneath& beneath) : beneath_(beneath) {
      if (beneath_.calls_++ == 0) {
        ++beneath_.callsMade_;
      }
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() {
      if (--beneath_.calls_ == 0) {
        beneath_.kept_.reset();
      }
    }

   private:
    Beneath& beneath_;
  };

  // Opens the host path `path`, which lies in one of the roots, with open(2) `flags` and `mode`.
  // A link as its last component is followed unless `last` refuses it (ELOOP, or EEXIST with
  // O_EXCL). With `writing`, a file whose directory lies on a drive that may not be written is
  // EACCES, before it is opened or made. -1 with errno set when it fails; `at`, when given, gets
  // where the file was found.
  int open(const std::string& path, int flags, mode_t mode = 0, LastLink last = LastLink::follow,
           bool writing = false, Location* at = nullptr);
  // The directory `path` itself (O_PATH), links followed. During a Call, the one the call
  // keeps, lent (opened for reading where it may be read).
  Descriptor openDirectory(const std::string& path, Location* at = nullptr);
  // The same, open for reading (listed, flushed), or O_PATH when it may be searched but not read.
  // A drive's own directory is lent from the descriptor kept for it, and during a Call the one
  // the call keeps, unless `own` asks for one of the caller's (then the call's is handed over,
  // read before or not): a lent one is good only until the next call here, or the Call's end.
  Descriptor openDirectoryToRead(const std::string& path, bool own = false);
  // The directory holding `path`'s last component (O_PATH), for calls on the entry itself;
  // `name` gets that component. With `writing`, EACCES on a drive that may not be written.
  Descriptor openParent(const std::string& path, std::string& name, bool writing = false,
                        Location* at = nullptr);

  [[nodiscard]] bool isWritable(std::size_t root) const { return roots_[root].writable; }
  // Which Call is under way (0: none); each outermost one has a number of its own.
  [[nodiscard]] std::uint64_t currentCall() const { return calls_ > 0 ? callsMade_ : 0; }
  // Whether the Call under way keeps the directory `path` already.
  [[nodiscard]] bool keeps(const std::string& path) const {
    return calls_ > 0 && kept_ && kept_->path == path;
  }

 private:
  // The deepest root holding the absolute path `path`; roots_.size() when none does.
  [[nodiscard]] std::size_t rootOf(const std::string& path) const;
  // Whether `path` is a root or lies above one (a place a link may pass through, not stop at).
  [[nodiscard]] bool leadsToRoot(const std::string& path) const;
  // The drive root's own descriptor, kept for the next call while it is the same drive's: one
  // descriptor at most, so that a program short of handles has nearly as many as before.
  int rootDescriptor(std::size_t root);
  // Opens the real directory `path` (no link on the way) beneath its root; no descriptor and
  // no error for a place above the roots; EACCES outside them.
  int openRealDirectory(const std::string& path, Descriptor& into);
  // The component-by-component walk where the one openat2 call cannot answer (beneath_walk.cpp).
  int walk(std::size_t root, const std::string& relative, int flags, mode_t mode, LastLink last,
           bool writing, Location* at);
  class Walk;

  // A directory kept for the Call under way.
  struct Kept {
    std::string path;
    Descriptor fd;  // for reading, or O_PATH where it may not be read
    Location at;
  };
  // Whether a Call may keep `path`: one is under way, and keeps that directory or none yet.
  [[nodiscard]] bool mayKeep(const std::string& path) const {
    return calls_ > 0 && (!kept_ || kept_->path == path);
  }
  // The call's directory `path` (mayKeep()), opened now when it is not kept yet; null with
  // errno set when it cannot be opened.
  Kept* keptDirectory(const std::string& path);

  std::vector<Root> roots_;
  std::size_t cachedRoot_ = 0;
  Descriptor rootFd_;
  int calls_ = 0;
  std::uint64_t callsMade_ = 0;
  std::optional<Kept> kept_;
};

}  // namespace host
