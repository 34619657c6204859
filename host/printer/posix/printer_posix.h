#pragma once
// LPT1 on a POSIX host (target_printer.h keeps what every host shares): a file or device
// opened for appending, or a command run by /bin/sh -c with the text on its input. Running the
// command is what that setting is for: it is the user's own, like a DOS user's choice of printer
// port, and nothing of the run's input ever reaches it.
//
// Writes never block: a device that is off line, or a command that
// does not keep up, loses the text it cannot take.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "host/printer/target_printer.h"

namespace host {

class PrinterPosix final : public TargetPrinter {
 public:
  // The printer named by BRIXSEL_LPT1.
  static PrinterPosix fromEnvironment();
  explicit PrinterPosix(std::string target) : TargetPrinter(std::move(target)) {}
  ~PrinterPosix() override { close(); }

 private:
  void openPath(const std::string& path) noexcept override;
  void openCommand(const std::string& command) noexcept override;
  [[nodiscard]] bool isOpen() const noexcept override { return fd_ >= 0; }
  Written writeSome(std::string_view bytes, std::size_t& count) noexcept override;
  void closeOutput() noexcept override;

  int fd_ = -1;
  pid_t command_ = -1;
};

}  // namespace host
