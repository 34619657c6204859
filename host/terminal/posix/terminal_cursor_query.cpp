// Asking the terminal where its cursor is: the question goes out, the answer comes back as
// input within a short time or not at all.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "host/terminal/cursor_report.h"
#include "host/terminal/posix/video_terminal.h"

namespace host {

namespace {

// How long the terminal may take to say where its cursor is.
constexpr std::chrono::milliseconds kReplyTimeout{200};
// Enough for an answer behind a few typed keys.
constexpr std::size_t kMaxReply = 256;

bool readable(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
}

// Input from `in` until it holds an answer in the entry's form, or the time is up.
std::optional<ScreenPosition> readCursorReply(int in, const std::string& form) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + kReplyTimeout;
  std::string reply;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return std::nullopt;
    }
    pollfd ready{in, POLLIN, 0};
    const int events = ::poll(&ready, 1, static_cast<int>(left));
    if (events < 0 && errno == EINTR) {
      continue;
    }
    if (events <= 0) {
      return std::nullopt;
    }
    char bytes[64];
    const ssize_t got = ::read(in, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return std::nullopt;
    }
    reply.append(bytes, static_cast<std::size_t>(got));
    if (reply.size() > kMaxReply) {
      reply.erase(0, reply.size() - kMaxReply);
    }
    if (std::optional<ScreenPosition> answer = parseCursorReport(form, reply)) {
      return answer;
    }
  }
}

}  // namespace

int TerminalVideo::replyFd() {
  if (readable(fd_)) {
    return fd_;
  }
  if (replyFd_ < 0) {
    replyFd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  }
  return replyFd_;
}

std::optional<ScreenPosition> TerminalVideo::askTerminal() {
  if (caps_.askCursor.empty() || caps_.cursorReport.empty()) {
    return std::nullopt;
  }
  const int in = replyFd();
  termios saved{};
  if (in < 0 || ::tcgetattr(in, &saved) != 0) {
    return std::nullopt;
  }
  // The answer arrives as input: it must neither wait for a line end nor be echoed.
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  if (::tcsetattr(in, TCSANOW, &quiet) != 0) {
    return std::nullopt;
  }
  writeAll(caps_.askCursor);
  const std::optional<ScreenPosition> answer = readCursorReply(in, caps_.cursorReport);
  ::tcsetattr(in, TCSANOW, &saved);
  return answer;
}

}  // namespace host
