/*
 * Takes the setting from the environment, turning an unset variable into the empty target that
 * means no printer.
 */
#include "host/printer/environment_printer.h"

#include <cstdlib>

#include "host/printer/posix/printer_posix.h"

namespace host {

std::unique_ptr<Printer> openEnvironmentPrinter() {
  const char* value = std::getenv(Printer::environmentVariable);
  return std::make_unique<PrinterPosix>(value == nullptr ? std::string() : std::string(value));
}

}  // namespace host
