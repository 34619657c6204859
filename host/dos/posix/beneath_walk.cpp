// The walk that answers where the one openat2 call cannot (a link on the way, or no openat2):
// one component at a time, each opened O_NOFOLLOW beneath the descriptor of the last, so that a
// directory swapped for a link meanwhile is seen as a link, never passed through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <string_view>

#include "host/dos/posix/beneath.h"
#include "host/dos/posix/beneath_paths.h"

namespace host {
namespace {

using path_text::parentOf;

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

int failWith(int error) {
  errno = error;
  return -1;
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

// One walk's state: the components still to take (the text from `next_` on, split at '/' with
// empty pieces left out), the real directory reached (no descriptor while above the roots) and
// its path. The component taken and the path it leads to are made in buffers of the walk's
// own, reused from step to step: every open of a kernel without openat2 walks. Each step either
// ends the walk with what open() returns (a descriptor, or -1 with errno) or leaves nothing and the
// walk goes on.
class Beneath::Walk {
 public:
  Walk(Beneath& beneath, int flags, mode_t mode, LastLink last, bool writing, Location* at)
      : beneath_(beneath), flags_(flags), mode_(mode), last_(last), writing_(writing), at_(at) {}

  int run(std::size_t root, const std::string& relative);

 private:
  using Step = std::optional<int>;

  Step step();
  int openReached();
  Step climb();
  Step stepAbove(const std::string& component, const std::string& next);
  Step openLast(const std::string& component);
  int openLastEntry(const std::string& component);
  Step followLastLink(const std::string& component, int failure);
  // `nextPath_` is where the component leads.
  Step enter(const std::string& component);
  int follow(const std::string& text);
  // Whether a component is still to take.
  [[nodiscard]] bool morePending() const;
  // Takes the next component into `component_`; false when none is left.
  bool takeComponent();
  // `component_` in the directory reached, into `nextPath_`.
  void joinNext();

  Beneath& beneath_;
  const int flags_;
  const mode_t mode_;
  const LastLink last_;
  const bool writing_;
  Location* const at_;
  std::string pending_;
  std::size_t next_ = 0;
  std::string component_;
  std::string nextPath_;
  std::string current_;
  Descriptor directory_;
  int links_ = 0;
};

int Beneath::walk(std::size_t root, const std::string& relative, int flags, mode_t mode,
                  LastLink last, bool writing, Location* at) {
  return Walk(*this, flags, mode, last, writing, at).run(root, relative);
}

int Beneath::Walk::run(std::size_t root, const std::string& relative) {
  pending_ = relative;
  next_ = 0;
  current_ = beneath_.roots_[root].path;
  if (const int error = beneath_.openRealDirectory(current_, directory_); error != 0) {
    return failWith(error);
  }
  for (;;) {
    if (const Step ended = step()) {
      return *ended;
    }
  }
}

// Takes the next component; the path naming the directory reached itself ends here.
Beneath::Walk::Step Beneath::Walk::step() {
  if (!takeComponent()) {
    return openReached();
  }
  if (component_ == ".") {
    return std::nullopt;
  }
  if (component_ == "..") {
    return climb();
  }
  // The last component is opened by its name alone: its path is joined only on the way.
  if (!directory_) {
    joinNext();
    return stepAbove(component_, nextPath_);
  }
  if (!morePending()) {
    return openLast(component_);
  }
  joinNext();
  return enter(component_);
}

bool Beneath::Walk::morePending() const {
  return pending_.find_first_not_of('/', next_) != std::string::npos;
}

bool Beneath::Walk::takeComponent() {
  const std::size_t start = pending_.find_first_not_of('/', next_);
  if (start == std::string::npos) {
    next_ = pending_.size();
    return false;
  }
  const std::size_t end = std::min(pending_.find('/', start), pending_.size());
  component_.assign(pending_, start, end - start);
  next_ = end;
  return true;
}

void Beneath::Walk::joinNext() {
  // As path_text::joined(), into the kept buffer.
  nextPath_.assign(current_ == "/" ? std::string_view() : std::string_view(current_));
  nextPath_ += '/';
  nextPath_ += component_;
}

// The path names the directory reached: only a real one inside a drive, written only on a
// drive that may be.
int Beneath::Walk::openReached() {
  const std::size_t landed = beneath_.rootOf(current_);
  if (!directory_ || landed == beneath_.roots_.size() ||
      (writing_ && !beneath_.roots_[landed].writable)) {
    return failWith(EACCES);
  }
  const int fd = ::openat(directory_.get(), ".", flags_ | O_CLOEXEC, mode_);
  if (fd >= 0 && at_ != nullptr) {
    *at_ = Location{parentOf(current_), current_.substr(current_.find_last_of('/') + 1), landed};
  }
  return fd;
}

// "..": the parent is opened afresh from its path beneath its root, never through the
// directory reached, which may have been moved meanwhile.
Beneath::Walk::Step Beneath::Walk::climb() {
  current_ = parentOf(current_);
  if (const int error = beneath_.openRealDirectory(current_, directory_); error != 0) {
    return failWith(error);
  }
  return std::nullopt;
}

// A component above the roots, reached through a link that climbed out of a drive.
Beneath::Walk::Step Beneath::Walk::stepAbove(const std::string& component,
                                             const std::string& next) {
  const std::size_t file = beneath_.rootOf(next);
  const std::vector<Root>& roots = beneath_.roots_;
  // A root that is a single file is opened by its own path, which has no link on the way;
  // it is looked at and read, never written.
  if (!morePending() && file != roots.size() && roots[file].file && !writing_ &&
      next == roots[file].path) {
    const int fd = ::open(next.c_str(), flags_ | O_NOFOLLOW | O_CLOEXEC, mode_);
    if (fd >= 0 && at_ != nullptr) {
      *at_ = Location{current_, component, file};
    }
    return fd;
  }
  // Above the roots a link may pass through on its way to a drive, never stop; it may end
  // at a drive's own directory, which is inside that drive.
  const bool drive = file != roots.size() && !roots[file].file && next == roots[file].path;
  if ((!morePending() && !drive) || !beneath_.leadsToRoot(next)) {
    return failWith(EACCES);
  }
  current_.swap(nextPath_);  // `next` is nextPath_
  if (const int error = beneath_.openRealDirectory(current_, directory_); error != 0) {
    return failWith(error);
  }
  return std::nullopt;
}

// The last component, opened as asked but never through a link: a link there is read and
// walked here, so that where it leads is checked as the rest of the path was.
Beneath::Walk::Step Beneath::Walk::openLast(const std::string& component) {
  const std::size_t landed = beneath_.rootOf(current_);
  if (writing_ && !beneath_.roots_[landed].writable) {
    return failWith(EACCES);
  }
  const int fd = openLastEntry(component);
  if (fd >= 0) {
    if (at_ != nullptr) {
      *at_ = Location{current_, component, landed};
    }
    return fd;
  }
  return followLastLink(component, errno);
}

int Beneath::Walk::openLastEntry(const std::string& component) {
  int fd = ::openat(directory_.get(), component.c_str(), flags_ | O_NOFOLLOW | O_CLOEXEC, mode_);
  struct stat status {};
  // O_PATH opens a link itself: it is followed as any other.
  if (fd >= 0 && (flags_ & O_PATH) != 0 && last_ == LastLink::follow &&
      (::fstat(fd, &status) != 0 || S_ISLNK(status.st_mode))) {
    ::close(fd);
    fd = -1;
    errno = ELOOP;
  }
  return fd;
}

// The last component may be a link itself (ELOOP; EEXIST when the call would make it,
// ENOTDIR when it must be a directory): followed unless refused, any other failure is the answer.
Beneath::Walk::Step Beneath::Walk::followLastLink(const std::string& component, int failure) {
  std::string text;
  if (last_ == LastLink::refuse || (failure != ELOOP && failure != EEXIST && failure != ENOTDIR) ||
      !linkText(directory_.get(), component, text)) {
    return failWith(failure);
  }
  if (const int error = follow(text); error != 0) {
    return failWith(error);
  }
  return std::nullopt;
}

// A component on the way: a link is followed, a directory entered, anything else ENOTDIR.
// The entry is looked at through its own O_PATH descriptor, so what is entered is what was
// looked at, whatever is renamed meanwhile.
Beneath::Walk::Step Beneath::Walk::enter(const std::string& component) {
  Descriptor entry(::openat(directory_.get(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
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
    return std::nullopt;
  }
  if (!S_ISDIR(status.st_mode)) {
    return failWith(ENOTDIR);
  }
  directory_ = std::move(entry);
  current_.swap(nextPath_);
  return std::nullopt;
}

// Puts the text of a link in its place: what follows is walked from where it leads.
int Beneath::Walk::follow(const std::string& text) {
  if (++links_ > kMostLinks) {
    return ELOOP;
  }
  // What is left to take comes after the link's own components.
  std::string pending;
  pending.reserve(text.size() + 1 + pending_.size() - next_);
  pending += text;
  pending += '/';
  pending.append(pending_, next_);
  pending_ = std::move(pending);
  next_ = 0;
  if (text.front() == '/') {
    current_.assign(1, '/');  // not = "/": GCC 12 warns falsely of an overlap (bug 105651)
    return beneath_.openRealDirectory(current_, directory_);
  }
  return 0;
}

}  // namespace host
