/*
 * Uses localtime_r, which fills the caller's struct instead of a shared static one.
 */
#include "host/process/local_time.h"

namespace host {

std::tm localTimeOf(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return local;
}

}  // namespace host
