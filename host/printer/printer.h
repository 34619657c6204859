#pragma once
// The first parallel printer, LPT1: whatever BRIXSEL_LPT1 names.
//   a path     a file (appended to) or a device, such as /dev/usb/lp0
//   |command   a command to pipe into, run by /bin/sh -c, such as "|lp"
//   unset      there is no printer, and what is sent to it goes nowhere
// Running the command is what that setting is for: it is the user's own, like a DOS user's
// choice of printer port, and nothing of the run's input ever reaches it.
//
// The printer is opened at the first text sent to it, not at start, so that a run that never
// echoes never touches it. A printer must never stop the run: when it cannot be opened, or
// fails, it is dropped for the rest of the run; text that it cannot take at once (a device
// that is off line, a command that does not keep up) is dropped rather than waited for.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

class Printer {
 public:
  static constexpr const char* environmentVariable = "BRIXSEL_LPT1";

  // The printer named by BRIXSEL_LPT1.
  static Printer fromEnvironment();
  // `target`: a path, "|" and a command, or empty for none.
  explicit Printer(std::string target);
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer();

  void print(std::string_view bytes) noexcept;
  // Closes the file or the pipe and gives the command a short while to finish its work;
  // a command that takes longer goes on by itself.
  void close() noexcept;

 private:
  void open() noexcept;
  void openCommand(const std::string& command) noexcept;
  void writeAll(std::string_view bytes) noexcept;
  void awaitCommand() noexcept;

  std::string target_;
  bool tried_ = false;
  int fd_ = -1;
  pid_t command_ = -1;
};

}  // namespace host
