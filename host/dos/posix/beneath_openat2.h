#pragma once
// The one call that answers most names: openat2 beneath a directory, no link at all allowed.
#include <sys/types.h>

#include <string>

namespace host {

// openat2 beneath `directory` with no link at all on the way. -1 with errno; ENOSYS when the
// component-by-component walk must answer instead (no openat2, or a filter that forbids it).
int openBeneathWithoutLinks(int directory, const std::string& relative, int flags, mode_t mode);

}  // namespace host
