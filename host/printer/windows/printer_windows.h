#pragma once
// LPT1 on Windows (target_printer.h keeps what every host shares): a file or device opened for
// appending (LPT1, a printer share), or a command run by the host's own cmd /c with the text on its
// input, in a process group of its own so that the run's break key does not reach it.
//
// Writes into the command never block:
// text that it does not take at once is lost. A device that is off line may hold a write
// (Windows has no non-blocking writes to files and devices).
#include <cstdint>
#include <string>
#include <string_view>

#include "host/printer/environment_printer.h"
#include "host/printer/target_printer.h"

namespace host {

class PrinterWindows final : public TargetPrinter {
 public:
  explicit PrinterWindows(std::string target) : TargetPrinter(std::move(target)) {}
  ~PrinterWindows() override { close(); }

 private:
  void openPath(const std::string& path) noexcept override;
  void openCommand(const std::string& command) noexcept override;
  [[nodiscard]] bool isOpen() const noexcept override { return fd_ >= 0; }
  Written writeSome(std::string_view bytes, std::size_t& count) noexcept override;
  void closeOutput() noexcept override;

  // The handles of the printer and of the command's process; -1 for none.
  std::intptr_t fd_ = -1;
  std::intptr_t command_ = -1;
};

}  // namespace host
