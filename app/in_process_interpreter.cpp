#include "app/in_process_interpreter.h"

#include <termios.h>
#include <unistd.h>

#include "shell/interpreter.h"
#include "shell/posix_shell_io.h"

namespace app {
namespace {

bool terminalEchoesControlKeys() {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) != 0) {
    return false;
  }
  return (settings.c_lflag & ECHO) != 0 && (settings.c_lflag & ECHOCTL) != 0;
}

// The interpreter's console inside the program: its text goes through the program's console,
// which thus always knows where it ended; its input is standard input, whose terminal echoes
// what is typed, and the console follows that echo too.
class ConsoleShellIo final : public shell::PosixShellIo {
 public:
  explicit ConsoleShellIo(rt::Console& console)
      : PosixShellIo(Host::program),
        console_(console),
        inputIsTerminal_(::isatty(STDIN_FILENO) == 1) {}

  void write(std::string_view text) override { console_.commandOutput(text); }
  // CLS clears the program's own screen, which the console draws.
  void clearScreen() override { console_.clearScreen(); }

  shell::InputLine readLine() override {
    shell::InputLine input = PosixShellIo::readLine();
    if (input.kind == shell::InputLine::Kind::line && inputIsTerminal_) {
      // The terminal showed the line as it was typed, and its Enter as a line end.
      console_.followCommandEcho(input.text);
      console_.followCommandEcho(shell::lineEnd);
    }
    return input;
  }

  void showBreak() override {
    if (inputIsTerminal_ && terminalEchoesControlKeys()) {
      console_.followCommandEcho("^C");
    }
    PosixShellIo::showBreak();
  }

 private:
  rt::Console& console_;
  bool inputIsTerminal_;
};

}  // namespace

void InProcessInterpreter::run(std::string_view commandText) {
  console_.followCommand();
  ConsoleShellIo io(console_);
  shell::Interpreter interpreter(dos_, io);
  // As brixcmd: a command tail without "/C" is the prompt.
  if (commandText.empty()) {
    interpreter.runInteractive();
  } else {
    interpreter.runLine(commandText);
  }
}

}  // namespace app
