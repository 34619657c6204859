#include "host/printer/target_printer.h"

namespace host {

void TargetPrinter::open() noexcept {
  tried_ = true;
  if (target_.empty()) {
    return;
  }
  if (target_.front() != '|') {
    openPath(target_);
    return;
  }
  const std::string command = target_.substr(1);
  if (command.find_first_not_of(' ') != std::string::npos) {
    openCommand(command);
  }
}

void TargetPrinter::print(std::string_view bytes) noexcept {
  if (!tried_) {
    open();
  }
  while (isOpen() && !bytes.empty()) {
    std::size_t count = 0;
    switch (writeSome(bytes, count)) {
      case Written::some:
        bytes.remove_prefix(count);
        break;
      case Written::nothingNow:
        return;  // the printer cannot take it now: this text is dropped
      case Written::failed:
        close();  // the printer has failed: dropped for the rest of the run
        return;
    }
  }
}

void TargetPrinter::close() noexcept { closeOutput(); }

}  // namespace host
