#pragma once
// LPT1 on Windows: a file or device opened for appending (LPT1, a printer share), or a
// command run by the host's own cmd /c with the text on its input, in a process group of its
// own so that the run's break key does not reach it.
//
// The printer is opened at the first text sent to it. Writes into the command never block:
// text that it does not take at once is lost. A device that is off line may hold a write
// (Windows has no non-blocking writes to files and devices).
#include <cstdint>
#include <string>
#include <string_view>

#include "host/printer/environment_printer.h"
#include "host/printer/printer.h"

namespace host {

class PrinterWindows final : public Printer {
 public:
  // `target`: a path, "|" and a command, or empty for none.
  explicit PrinterWindows(std::string target);
  ~PrinterWindows() override;

  void print(std::string_view bytes) noexcept override;
  void close() noexcept override;

 private:
  void open() noexcept;
  void openCommand(const std::string& command) noexcept;
  void writeAll(std::string_view bytes) noexcept;
  void awaitCommand() noexcept;

  std::string target_;
  bool tried_ = false;
  // The handles of the printer and of the command's process; -1 for none.
  std::intptr_t fd_ = -1;
  std::intptr_t command_ = -1;
};

}  // namespace host
