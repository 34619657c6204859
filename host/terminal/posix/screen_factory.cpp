/*
 * Picks the screen the run draws on: standard output when it is a terminal, else the controlling
 * terminal, and an 80 by 25 screen in memory when the chosen one cannot be opened.
 */
#include "host/terminal/screen_factory.h"

#include <fcntl.h>
#include <unistd.h>

#include "host/terminal/posix/controlling_terminal.h"
#include "host/terminal/posix/terminal_restore.h"
#include "host/terminal/posix/video_terminal.h"
#include "host/terminal/video_memory.h"

namespace host {

namespace {

std::unique_ptr<TerminalVideo> openTerminal(bool stdoutIsTerminal) {
  if (stdoutIsTerminal) {
    return TerminalVideo::open(STDOUT_FILENO, /*ownsFd=*/false);
  }
  const int fd = openControllingTerminal();
  if (fd < 0) {
    return nullptr;
  }
  return TerminalVideo::open(fd, /*ownsFd=*/true);
}

}  // namespace

Screen openScreen(bool stdoutIsTerminal) {
  if (std::unique_ptr<TerminalVideo> terminal = openTerminal(stdoutIsTerminal)) {
    setScreenRestoreSequence(terminal->restoreSequence());
    return {std::move(terminal), false};
  }
  // The flag is true only when standard output is a terminal but could not be opened as a screen.
  return {std::make_unique<MemoryVideo>(80, 25), stdoutIsTerminal};
}

}  // namespace host
