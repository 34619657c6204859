#pragma once
// LPT1 on a POSIX host: a file or device opened for appending, or a command run by
// /bin/sh -c with the text on its input. Running the command is what that setting is for: it
// is the user's own, like a DOS user's choice of printer port, and nothing of the run's input
// ever reaches it.
//
// The printer is opened at the first text sent to it, not at start, so that a run that never
// echoes never touches it. Writes never block: a device that is off line, or a command that
// does not keep up, loses the text it cannot take.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "host/printer/printer.h"

namespace host {

class PrinterPosix final : public Printer {
 public:
  // The printer named by BRIXSEL_LPT1.
  static PrinterPosix fromEnvironment();
  // `target`: a path, "|" and a command, or empty for none.
  explicit PrinterPosix(std::string target);
  ~PrinterPosix() override;

  void print(std::string_view bytes) noexcept override;
  // A command that takes longer than the grace time goes on by itself.
  void close() noexcept override;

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
