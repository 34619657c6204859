// brixsel-watch: started by brixsel.exe to put the console back should the program be ended
// outright (host/terminal/windows/console_watch.h). Not for starting by hand.
#include "host/terminal/windows/console_watch.h"

int main(int argc, char** argv) { return host::serveConsoleWatch(argc, argv); }
