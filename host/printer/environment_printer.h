#pragma once
// The printer the program echoes to: whatever BRIXSEL_LPT1 names, on this host.
#include <memory>

#include "host/printer/printer.h"

namespace host {

std::unique_ptr<Printer> openEnvironmentPrinter();

}  // namespace host
