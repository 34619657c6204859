#pragma once
// DIR: the listing of a directory, in the layout DOS 5 and 6 print (sizes with thousands
// separators, US dates, "file(s)" and "bytes free" lines), with /W, /B, /P, /S, /A, /O and /L.
#include <string_view>

#include "shell/session.h"

namespace shell {

void directoryCommand(Session& session, std::string_view arguments);

}  // namespace shell
