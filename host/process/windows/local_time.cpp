/*
 * Converts a time to local calendar fields, returned by value.
 */
#include "host/process/local_time.h"

namespace host {

std::tm localTimeOf(std::time_t moment) {
  std::tm local{};
  localtime_s(&local, &moment);
  return local;
}

}  // namespace host
