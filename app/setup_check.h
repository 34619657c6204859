#pragma once
// brixsel --check: everything a run does up to its first change and nothing after, told one
// line per check in the sysop's terms (host paths and DOS names), ending with the exit code
// the run would give. It creates, writes, renames and deletes nothing and runs no command.
#include <cstdio>

#include "host/dos/host_dos.h"

namespace app {

// Over the DOS of a start that passed the drive settings. `comspecChosen`: COMSPEC names an
// interpreter of the user's. Returns the exit code a run would end with.
int checkSetUp(host::HostDos& dos, bool comspecChosen, std::FILE* out);

}  // namespace app
