#include "host/terminal/window_of_its_own.h"

namespace host {

// A terminal outlives the programs run in it.
bool windowClosesWithProgram() { return false; }

void holdWindowUntilKey() {}

}  // namespace host
