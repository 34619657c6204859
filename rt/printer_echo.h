#pragma once
// The printer echo's way to the first printer: the console's copy of printed text goes to
// LPT1 as it is.
#include <string_view>

#include "host/printer/printer.h"
#include "rt/console.h"

namespace rt {

class PrinterEcho final : public EchoSink {
 public:
  explicit PrinterEcho(host::Printer& printer) : printer_(printer) {}
  void echo(std::string_view bytes) override { printer_.print(bytes); }

 private:
  host::Printer& printer_;
};

}  // namespace rt
