/*
 * Opens host paths from descriptors of the drive roots. open() picks the deepest root holding the
 * path, tries one call below that root's descriptor, and passes to walk() when a link or the
 * kernel prevents an answer. The directory and parent openers build on open() and share two
 * caches: one root descriptor and, during a Call, one kept directory. Failures leave errno set,
 * except that openRealDirectory returns the error number itself.
 */
#include "host/dos/posix/beneath.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/dos/posix/beneath_openat2.h"
#include "host/dos/posix/beneath_paths.h"

namespace host {

using path_text::componentsOf;
using path_text::isWithin;
using path_text::joined;
using path_text::parentOf;
using path_text::relativeTo;

// A borrowed descriptor is only forgotten here, since its lender still closes it.
void Descriptor::reset() {
  if (fd_ >= 0 && owned_) {
    ::close(fd_);
  }
  fd_ = -1;
  owned_ = true;
}

std::string Location::full() const { return joined(directory, name); }

Beneath::Beneath(std::vector<Root> roots) : roots_(std::move(roots)) {
  // A file inside a drive is reached as the drive's other files are.
  std::erase_if(roots_, [&](const Root& file) {
    return file.file && std::any_of(roots_.begin(), roots_.end(), [&](const Root& root) {
             return !root.file && isWithin(file.path, root.path);
           });
  });
  // The size stands for "no root cached", so it must be taken after the erasure above, which can
  // shrink the list.
  cachedRoot_ = roots_.size();
}

// The longest matching root wins: with roots /srv and /srv/c, the path /srv/c/x belongs to /srv/c.
// A file root matches its exact path only.
std::size_t Beneath::rootOf(const std::string& path) const {
  std::size_t best = roots_.size();
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    const bool holds = roots_[i].file ? path == roots_[i].path : isWithin(path, roots_[i].path);
    if (holds && (best == roots_.size() || roots_[i].path.size() > roots_[best].path.size())) {
      best = i;
    }
  }
  return best;
}

// The test runs the other way round from rootOf: for a root /srv/c, both /srv and /srv/c give
// true, while /etc gives false.
bool Beneath::leadsToRoot(const std::string& path) const {
  for (const Root& root : roots_) {
    if (isWithin(root.path, path)) {
      return true;
    }
  }
  return false;
}

int Beneath::rootDescriptor(std::size_t root) {
  if (cachedRoot_ != root) {
    rootFd_.reset();
    // Open for reading, so that a drive's own directory is listed and flushed through it too.
    const char* path = roots_[root].path.c_str();
    rootFd_ = Descriptor(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    // A directory that may be searched but not read can still serve as the base for openat through
    // O_PATH.
    if (!rootFd_ && errno == EACCES) {
      rootFd_ = Descriptor(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    }
    // After a failed open the cache counts as empty, so the next call tries again instead of using
    // descriptor -1.
    cachedRoot_ = rootFd_ ? root : roots_.size();
  }
  return rootFd_.get();
}

int Beneath::openRealDirectory(const std::string& path, Descriptor& into) {
  into.reset();
  const std::size_t root = rootOf(path);
  if (root == roots_.size()) {
    return leadsToRoot(path) ? 0 : EACCES;
  }
  const int base = rootDescriptor(root);
  if (base < 0) {
    return errno;
  }
  const std::string below = relativeTo(path, roots_[root].path);
  const int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  if (below.empty()) {
    // A descriptor of its own: the root's is given up when a walk moves to another drive.
    into = Descriptor(::openat(base, ".", flags));
    return into ? 0 : errno;
  }
  int fd = openBeneathWithoutLinks(base, below, flags, 0);
  if (fd < 0 && errno == ENOSYS) {
    // Without openat2, each component is opened from the one before it. The assignment closes the
    // previous descriptor only once the next openat has returned, so at most two are held.
    Descriptor at(::openat(base, ".", flags));
    for (const std::string& component : componentsOf(below)) {
      if (!at) {
        break;
      }
      at = Descriptor(::openat(at.get(), component.c_str(), flags));
    }
    fd = at.release();
  }
  if (fd < 0) {
    // A directory that became a link since it was walked: the place is no longer real.
    return errno == ELOOP || errno == ENOTDIR ? EACCES : errno;
  }
  into = Descriptor(fd);
  return 0;
}

int Beneath::open(const std::string& path, int flags, mode_t mode, LastLink last, bool writing,
                  Location* at) {
  const std::size_t root = rootOf(path);
  if (root == roots_.size()) {
    errno = EACCES;
    return -1;
  }
  const int base = rootDescriptor(root);
  if (base < 0) {
    return -1;
  }
  const std::string relative = relativeTo(path, roots_[root].path);
  // The path is the root itself, reopened as "." so that the caller gets its own descriptor with
  // its own flags. For /srv/c the location is directory /srv, name c.
  if (relative.empty()) {
    if (writing && !roots_[root].writable) {
      errno = EACCES;
      return -1;
    }
    const int fd = ::openat(base, ".", flags | O_CLOEXEC, mode);
    if (fd >= 0 && at != nullptr) {
      *at = Location{parentOf(path), path.substr(path.find_last_of('/') + 1), root};
    }
    return fd;
  }
  // Writing below a read-only root skips the single call, because a link on the way may lead to a
  // writable drive; walk() receives `writing` to judge that.
  if (!writing || roots_[root].writable) {
    const int noFollow = last == LastLink::refuse ? O_NOFOLLOW : 0;
    const int fd = openBeneathWithoutLinks(base, relative, flags | noFollow, mode);
    if (fd >= 0) {
      // No link was crossed, so the path as given is also the real location.
      if (at != nullptr) {
        *at = Location{parentOf(path), path.substr(path.find_last_of('/') + 1), root};
      }
      return fd;
    }
    // A link on the way (ELOOP, or EXDEV for one that climbs out), or no openat2 (ENOSYS):
    // the walk answers. Anything else is the answer.
    if (errno != ELOOP && errno != EXDEV && errno != ENOSYS && errno != EAGAIN &&
        !((errno == EEXIST || errno == ENOTDIR) && last == LastLink::follow)) {
      // EEXIST and ENOTDIR are final only when the last link is refused; when it is to be
      // followed, a link in the last place can cause them, so the walk has to look. EAGAIN, which
      // openat2 gives when a rename races with it, goes to the walk too.
      return -1;
    }
  }
  return walk(root, relative, flags, mode, last, writing, at);
}

// Call this only when mayKeep(path) holds: a directory already kept is returned without comparing
// its path.
Beneath::Kept* Beneath::keptDirectory(const std::string& path) {
  if (kept_) {
    return &*kept_;
  }
  // For reading, so that a step that lists or flushes it has it too.
  Location at;
  Descriptor opened(open(path, O_RDONLY | O_DIRECTORY, 0, LastLink::follow, false, &at));
  if (!opened && errno == EACCES) {
    opened = Descriptor(open(path, O_PATH | O_DIRECTORY, 0, LastLink::follow, false, &at));
  }
  if (!opened) {
    return nullptr;
  }
  // Only a success is stored, so after a failure the slot stays free for the next directory.
  kept_ = Kept{path, std::move(opened), std::move(at)};
  return &*kept_;
}

Descriptor Beneath::openDirectory(const std::string& path, Location* at) {
  // Outside a Call, or when the Call keeps another directory, the caller gets a descriptor of its
  // own.
  if (!mayKeep(path)) {
    return Descriptor(open(path, O_PATH | O_DIRECTORY, 0, LastLink::follow, false, at));
  }
  const Kept* kept = keptDirectory(path);
  if (kept == nullptr) {
    return {};
  }
  if (at != nullptr) {
    *at = kept->at;
  }
  return Descriptor::borrowed(kept->fd.get());
}

Descriptor Beneath::openDirectoryToRead(const std::string& path, bool own) {
  // A drive's own directory is the descriptor kept for it.
  const std::size_t root = rootOf(path);
  if (!own && root != roots_.size() && !roots_[root].file && path == roots_[root].path) {
    const int fd = rootDescriptor(root);
    return fd < 0 ? Descriptor() : Descriptor::borrowed(fd);
  }
  if (mayKeep(path)) {
    Kept* kept = keptDirectory(path);
    if (kept == nullptr) {
      return {};
    }
    if (!own) {
      return Descriptor::borrowed(kept->fd.get());
    }
    // Handing it over empties the slot, so a later step of the same Call opens the directory anew.
    Descriptor handed = std::move(kept->fd);
    kept_.reset();
    return handed;
  }
  Descriptor opened(open(path, O_RDONLY | O_DIRECTORY));
  if (!opened && errno == EACCES) {
    // mayKeep(path) was false above, so this yields a fresh O_PATH descriptor, not a lent one.
    opened = openDirectory(path);
  }
  return opened;
}

Descriptor Beneath::openParent(const std::string& path, std::string& name, bool writing,
                               Location* at) {
  const std::size_t slash = path.find_last_of('/');
  name.assign(path, slash + 1);
  Location found;
  Descriptor directory = openDirectory(parentOf(path), &found);
  if (!directory) {
    return directory;
  }
  std::string landedPath = found.full();  // joined once, for the check and for `at`
  // Permission is judged by the root where the parent really lies after links, not by the one the
  // path began on: /srv/c/link/x is refused for writing when link leads to a read-only drive.
  const std::size_t landed = rootOf(landedPath);
  if (landed == roots_.size() || (writing && !roots_[landed].writable)) {
    errno = EACCES;
    return {};
  }
  if (at != nullptr) {
    *at = Location{std::move(landedPath), name, landed};
  }
  return directory;
}

}  // namespace host
