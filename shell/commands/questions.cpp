#include "shell/commands/questions.h"

#include "host/dos/dos_names.h"
#include "shell/command_line.h"

namespace shell {

char ask(Session& session, std::string_view question, std::string_view choices) {
  for (;;) {
    session.io().write(question);
    const InputLine answer = session.io().readLine();
    if (answer.kind != InputLine::Kind::line) {
      return 0;
    }
    const std::string_view given = trim(answer.text);
    if (!given.empty()) {
      const char letter = host::dos_names::toUpper(given.substr(0, 1)).front();
      if (choices.find(letter) != std::string_view::npos) {
        return letter;
      }
    }
  }
}

void waitForKey(Session& session) {
  session.io().write("Press any key to continue . . .");
  session.io().readLine();
  session.io().write(lineEnd);
}

}  // namespace shell
