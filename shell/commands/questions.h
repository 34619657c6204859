#pragma once
// The questions commands ask before they go on: a yes or no, and the wait for a key. Both
// go through the command's own input and output, so that "echo y| del *.*" answers.
#include <string_view>

#include "shell/session.h"

namespace shell {

// Asks until the answer starts with one of `choices` (upper case, "YN" or "YNA"); returns that
// letter, or 0 when the input ends or the break key is pressed. The answer is a line ended by
// Enter: typed lines are echoed by the terminal and lines read from elsewhere by the console,
// so the question and its answer read the same in both.
char ask(Session& session, std::string_view question, std::string_view choices);

// "Press any key to continue . . ." and the wait (PAUSE, DIR /P).
void waitForKey(Session& session);

}  // namespace shell
