#pragma once
// The keyboard on the Windows console.
//
// While the watch is on, the console's own Ctrl+C handling is off, so that Ctrl+C arrives as
// a key like Ctrl+S and Ctrl+P. A thread of the watch looks at the console's input queue as
// keys arrive; when the queue holds one of the three keys it takes the queue, notes those
// keys as requests and writes every other record back, in order, so that they stay queued for
// the command interpreter or the wait after a fatal end. While the pause is on, any other key
// ends it and is swallowed with it. Ctrl+Break is always the break key (it reaches the
// control handler, console_control.h).
#include <windows.h>

#include <mutex>
#include <thread>

#include "host/terminal/key_watch.h"

namespace host {

class ConsoleKeyWatch final : public KeyWatch {
 public:
  // `input`: the console input to watch; null for none.
  explicit ConsoleKeyWatch(HANDLE input);
  ~ConsoleKeyWatch() override;

  [[nodiscard]] KeyRequestFlags& flags() override;
  void start() override;
  void stop() override;
  void waitForPauseKey() override;

  [[nodiscard]] bool watching() const { return watching_; }

 private:
  void watch();
  // Takes the watched keys out of the queue; false when the queue could not be read.
  bool sift();

  HANDLE input_;
  HANDLE stop_ = nullptr;
  bool watching_ = false;
  DWORD foundMode_ = 0;
  std::thread thread_;
};

// The watch over the process's console: the one the program uses.
ConsoleKeyWatch& consoleKeyWatch();

// Shift, Ctrl, Alt, the lock keys and the Windows keys alone: no key a user presses to go on,
// and no key a DOS program reads.
bool isModifierKey(WORD virtualKey);

// One lock for every reader of the console input, so that the watch and the key wait never
// take each other's records.
std::mutex& consoleInputLock();

}  // namespace host
