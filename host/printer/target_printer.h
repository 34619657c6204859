#pragma once
// The printer of a BRIXSEL_LPT1 setting, as every host has it: nothing when it is empty, a
// command when it starts with "|", else a file or device appended to; opened at the first
// text sent to it, so that a run that never echoes never touches it; text it cannot take at
// once is dropped, and a printer that fails is dropped for the rest of the run. A host adds how
// the file is opened, the command started and waited for, and the text written
// (posix/printer_posix.h, windows/printer_windows.h).
#include <cstddef>
#include <string>
#include <string_view>

#include "host/printer/printer.h"

namespace host {

class TargetPrinter : public Printer {
 public:
  void print(std::string_view bytes) noexcept final;
  // A command that takes longer than the grace time goes on by itself.
  void close() noexcept final;

 protected:
  // `target`: a path, "|" and a command, or empty for none.
  explicit TargetPrinter(std::string target) : target_(std::move(target)) {}

  enum class Written { some, nothingNow, failed };

  // Opens the file or device `path` to append to; nothing happens when it cannot be opened.
  virtual void openPath(const std::string& path) noexcept = 0;
  // Starts `command` with the printer's output on its input.
  virtual void openCommand(const std::string& command) noexcept = 0;
  [[nodiscard]] virtual bool isOpen() const noexcept = 0;
  // Writes a part of `bytes` without waiting; `count` gets how much when some went.
  virtual Written writeSome(std::string_view bytes, std::size_t& count) noexcept = 0;
  // Closes the output (when open) and gives a command started a short while to finish.
  virtual void closeOutput() noexcept = 0;

 private:
  void open() noexcept;

  std::string target_;
  bool tried_ = false;
};

}  // namespace host
