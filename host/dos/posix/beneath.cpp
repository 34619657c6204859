#include "host/dos/posix/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>

namespace host {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

// Set once a kernel (or a sandbox's filter) has said it has no openat2.
bool openat2Missing = false;

// openat2 beneath `directory` with no link at all on the way: the one call that answers most
// names. -1 with errno; ENOSYS when the walk must answer instead.
int openBeneathWithoutLinks(int directory, const std::string& relative, int flags, mode_t mode) {
  if (openat2Missing) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, directory, relative.c_str(), &how, sizeof how);
    if (fd >= 0) {
      return static_cast<int>(fd);
    }
    if (errno == EINTR) {
      continue;
    }
    // A kernel before 5.6, a filter that forbids the call, or flags it does not know.
    if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
      openat2Missing = openat2Missing || errno != EPERM;
      errno = ENOSYS;
    }
    return -1;
  }
}

std::deque<std::string> componentsOf(const std::string& path) {
  std::deque<std::string> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) {
      components.push_back(path.substr(start, end - start));
    }
    if (slash == std::string::npos) {
      break;
    }
    start = slash + 1;
  }
  return components;
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + '/' + name;
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// What follows `root` in `path`, which lies in it, without the separator.
std::string relativeTo(const std::string& path, const std::string& root) {
  const std::size_t skip = root == "/" ? 1 : root.size() + 1;
  return path.size() > skip ? path.substr(skip) : "";
}

// Whether `path` is `root` or lies below it: /srv/bbs/PKT is in /srv/bbs, /srv/bbsX is not.
bool isWithin(const std::string& path, const std::string& root) {
  if (root == "/") {
    return true;
  }
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// The text of the link `name` in `directory` (name "" for a link's own O_PATH descriptor);
// false with errno set when it is none.
bool linkText(int directory, const std::string& name, std::string& text) {
  text.assign(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(directory, name.c_str(), text.data(), text.size());
  if (length < 0) {
    return false;
  }
  if (length == 0) {
    errno = ENOENT;
    return false;
  }
  text.resize(static_cast<std::size_t>(length));
  return true;
}

}  // namespace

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
  cachedRoot_ = roots_.size();
}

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
    if (!rootFd_ && errno == EACCES) {
      rootFd_ = Descriptor(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    }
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
  if (!writing || roots_[root].writable) {
    const int noFollow = last == LastLink::refuse ? O_NOFOLLOW : 0;
    const int fd = openBeneathWithoutLinks(base, relative, flags | noFollow, mode);
    if (fd >= 0) {
      if (at != nullptr) {
        *at = Location{parentOf(path), path.substr(path.find_last_of('/') + 1), root};
      }
      return fd;
    }
    // A link on the way (ELOOP, or EXDEV for one that climbs out), or no openat2 (ENOSYS):
    // the walk answers. Anything else is the answer.
    if (errno != ELOOP && errno != EXDEV && errno != ENOSYS && errno != EAGAIN &&
        !((errno == EEXIST || errno == ENOTDIR) && last == LastLink::follow)) {
      return -1;
    }
  }
  return walk(root, relative, flags, mode, last, writing, at);
}

int Beneath::walk(std::size_t root, const std::string& relative, int flags, mode_t mode,
                  LastLink last, bool writing, Location* at) {
  std::deque<std::string> pending = componentsOf(relative);
  std::string current = roots_[root].path;
  Descriptor directory;
  if (const int error = openRealDirectory(current, directory); error != 0) {
    errno = error;
    return -1;
  }
  int links = 0;
  // Puts the text of a link in its place: what follows is walked from where it leads.
  auto follow = [&](const std::string& text) {
    if (++links > kMostLinks) {
      return ELOOP;
    }
    auto replacing = componentsOf(text);
    pending.insert(pending.begin(), replacing.begin(), replacing.end());
    if (text.front() == '/') {
      current.assign(1, '/');  // not = "/": GCC 12 warns falsely of an overlap (bug 105651)
      return openRealDirectory(current, directory);
    }
    return 0;
  };
  auto failWith = [](int error) {
    errno = error;
    return -1;
  };
  for (;;) {
    if (pending.empty()) {
      // The path names the directory reached itself.
      const std::size_t landed = rootOf(current);
      if (!directory || landed == roots_.size() || (writing && !roots_[landed].writable)) {
        return failWith(EACCES);
      }
      const int fd = ::openat(directory.get(), ".", flags | O_CLOEXEC, mode);
      if (fd >= 0 && at != nullptr) {
        *at = Location{parentOf(current), current.substr(current.find_last_of('/') + 1), landed};
      }
      return fd;
    }
    std::string component = std::move(pending.front());
    pending.pop_front();
    if (component == ".") {
      continue;
    }
    if (component == "..") {
      current = parentOf(current);
      if (const int error = openRealDirectory(current, directory); error != 0) {
        return failWith(error);
      }
      continue;
    }
    const std::string next = joined(current, component);
    if (!directory) {
      const std::size_t file = rootOf(next);
      if (pending.empty() && file != roots_.size() && roots_[file].file && !writing &&
          next == roots_[file].path) {
        const int fd = ::open(next.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 && at != nullptr) {
          *at = Location{current, component, file};
        }
        return fd;
      }
      // Above the roots a link may pass through on its way to a drive, never stop; it may end
      // at a drive's own directory, which is inside that drive.
      const bool drive = file != roots_.size() && !roots_[file].file && next == roots_[file].path;
      if ((pending.empty() && !drive) || !leadsToRoot(next)) {
        return failWith(EACCES);
      }
      current = next;
      if (const int error = openRealDirectory(current, directory); error != 0) {
        return failWith(error);
      }
      continue;
    }
    if (pending.empty()) {
      const std::size_t landed = rootOf(current);
      if (writing && !roots_[landed].writable) {
        return failWith(EACCES);
      }
      int fd = ::openat(directory.get(), component.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
      struct stat status {};
      // O_PATH opens a link itself: it is followed as any other.
      if (fd >= 0 && (flags & O_PATH) != 0 && last == LastLink::follow &&
          (::fstat(fd, &status) != 0 || S_ISLNK(status.st_mode))) {
        ::close(fd);
        fd = -1;
        errno = ELOOP;
      }
      if (fd >= 0) {
        if (at != nullptr) {
          *at = Location{current, component, landed};
        }
        return fd;
      }
      // The last component may be a link itself (ELOOP; EEXIST when the call would make it,
      // ENOTDIR when it must be a directory).
      const int failure = errno;
      std::string text;
      if (last == LastLink::refuse ||
          (failure != ELOOP && failure != EEXIST && failure != ENOTDIR) ||
          !linkText(directory.get(), component, text)) {
        return failWith(failure);
      }
      if (const int error = follow(text); error != 0) {
        return failWith(error);
      }
      continue;
    }
    Descriptor entry(::openat(directory.get(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!entry || ::fstat(entry.get(), &status) != 0) {
      return -1;
    }
    if (S_ISLNK(status.st_mode)) {
      std::string text;
      if (!linkText(entry.get(), "", text)) {
        return -1;
      }
      if (const int error = follow(text); error != 0) {
        return failWith(error);
      }
      continue;
    }
    if (!S_ISDIR(status.st_mode)) {
      return failWith(ENOTDIR);
    }
    directory = std::move(entry);
    current = next;
  }
}

Descriptor Beneath::openDirectory(const std::string& path, Location* at) {
  return Descriptor(open(path, O_PATH | O_DIRECTORY, 0, LastLink::follow, false, at));
}

Descriptor Beneath::openDirectoryToRead(const std::string& path, bool own) {
  // A drive's own directory is the descriptor kept for it.
  const std::size_t root = rootOf(path);
  if (!own && root != roots_.size() && !roots_[root].file && path == roots_[root].path) {
    const int fd = rootDescriptor(root);
    return fd < 0 ? Descriptor() : Descriptor::borrowed(fd);
  }
  Descriptor opened(open(path, O_RDONLY | O_DIRECTORY));
  if (!opened && errno == EACCES) {
    opened = openDirectory(path);
  }
  return opened;
}

Descriptor Beneath::openParent(const std::string& path, std::string& name, bool writing,
                               Location* at) {
  const std::size_t slash = path.find_last_of('/');
  name = path.substr(slash + 1);
  Location found;
  Descriptor directory = openDirectory(parentOf(path), &found);
  if (!directory) {
    return directory;
  }
  const std::size_t landed = rootOf(found.full());
  if (landed == roots_.size() || (writing && !roots_[landed].writable)) {
    errno = EACCES;
    return {};
  }
  if (at != nullptr) {
    *at = Location{found.full(), name, landed};
  }
  return directory;
}

}  // namespace host
