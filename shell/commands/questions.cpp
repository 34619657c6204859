#include "shell/commands/questions.h"

#include <optional>

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/messages.h"

namespace shell {
namespace {

std::optional<char> answerGiven(ShellIo& io, Answer answer) {
  if (answer == Answer::key) {
    const std::optional<char> key = io.readKey();
    // A key read alone is not echoed by the terminal: show it, then end the question's line.
    if (key && *key > ' ' && *key < 0x7f) {
      io.write(std::string_view(&*key, 1));
    }
    io.write(lineEnd);
    return key;
  }
  const InputLine line = io.readLine();
  if (line.kind != InputLine::Kind::line) {
    return std::nullopt;
  }
  const std::string_view given = trim(line.text);
  return given.empty() ? '\r' : given.front();
}

}  // namespace

char ask(Session& session, std::string_view question, std::string_view choices, Answer answer) {
  ShellIo& io = session.io();
  for (;;) {
    if (session.console().breakPending()) {
      return 0;
    }
    io.write(question);
    const std::optional<char> given = answerGiven(io, answer);
    if (!given) {
      return 0;
    }
    const char letter = host::dos_names::toUpper(std::string_view(&*given, 1)).front();
    if (choices.find(letter) != std::string_view::npos) {
      return letter;
    }
  }
}

void waitForKey(Session& session) {
  ShellIo& io = session.io();
  io.write(message::pressAnyKey);
  io.readKey();
  io.write(lineEnd);
}

}  // namespace shell
