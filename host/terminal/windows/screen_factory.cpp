#include "host/terminal/screen_factory.h"

#include "host/terminal/video_memory.h"
#include "host/terminal/windows/console_control.h"
#include "host/terminal/windows/console_video.h"

namespace host {

// The console, whether standard output is it or is redirected; without one, memory.
Screen openScreen(bool /*stdoutIsTerminal*/) {
  if (std::unique_ptr<Video> console = ConsoleVideo::open(consoleOutput())) {
    return {std::move(console), false};
  }
  return {std::make_unique<MemoryVideo>(80, 25), false};
}

}  // namespace host
