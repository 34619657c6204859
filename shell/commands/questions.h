#pragma once
// The questions commands ask before they go on: a yes or no, and the wait for a key. Both
// go through the command's own input and output, so that "echo y| del *.*" answers.
#include <string_view>

#include "shell/session.h"

namespace shell {

// How an answer is given: one key (COPY's overwrite, DEL /P), or a line ended by Enter (DEL's
// question before it empties a directory, which DOS wants typed out).
enum class Answer { key, line };

// Asks until the answer starts with one of `choices` (upper case, "YN" or "YNA"); returns that
// letter, or 0 when the input ends or the break key is pressed.
char ask(Session& session, std::string_view question, std::string_view choices, Answer answer);

// "Press any key to continue . . ." and the wait (PAUSE, DIR /P).
void waitForKey(Session& session);

}  // namespace shell
