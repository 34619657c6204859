#pragma once
// What DOS sees of a host file that stat(2) described.
#include <sys/stat.h>

#include "host/dos/drive_dos.h"

namespace host {

// What the descriptor `fd` is open on; false with errno set (and `fd` closed) when it fails.
bool statOpened(int fd, struct stat& status);

// The read-only attribute is the absence of every write permission bit.
bool isReadOnly(const struct stat& status);

HostEntry hostEntryOf(const struct stat& status);

}  // namespace host
