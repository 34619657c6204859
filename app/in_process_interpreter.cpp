#include "app/in_process_interpreter.h"

#include <memory>

#include "shell/console_io.h"
#include "shell/interpreter.h"

namespace app {
namespace {

// The interpreter's console inside the program: its text goes through the program's console,
// which thus always knows where it ended; its input is standard input, whose terminal echoes
// what is typed, and the console follows that echo too.
class ConsoleShellIo final : public shell::ShellIo {
 public:
  ConsoleShellIo(rt::Console& console, bool inputIsTerminal)
      : keyboard_(shell::openConsoleIo(
            shell::ConsoleHost::program,
            [&console](std::string_view text) { console.commandOutput(text); }, inputIsTerminal)),
        console_(console),
        inputIsTerminal_(inputIsTerminal) {}

  void write(std::string_view text) override { console_.commandOutput(text); }
  // CLS clears the program's own screen, which the console draws.
  void clearScreen() override { console_.clearScreen(); }

  shell::InputLine readLine() override {
    shell::InputLine input = keyboard_->readLine();
    if (input.kind == shell::InputLine::Kind::line && inputIsTerminal_) {
      // The terminal showed the line as it was typed, and its Enter as a line end.
      console_.followCommandEcho(input.text);
      console_.followCommandEcho(shell::lineEnd);
    }
    return input;
  }

  [[nodiscard]] bool breakPending() const override { return keyboard_->breakPending(); }
  void clearBreak() override { keyboard_->clearBreak(); }

  void showBreak() override {
    if (inputIsTerminal_ && shell::consoleEchoesBreak()) {
      console_.followCommandEcho("^C");
    }
    keyboard_->showBreak();
  }

 private:
  std::unique_ptr<shell::ShellIo> keyboard_;
  rt::Console& console_;
  bool inputIsTerminal_;
};

}  // namespace

InProcessInterpreter::InProcessInterpreter(host::Dos& dos, rt::Console& console,
                                           std::optional<bool> inputIsTerminal)
    : dos_(dos),
      console_(console),
      inputIsTerminal_(inputIsTerminal ? *inputIsTerminal : shell::inputIsConsole()) {}

void InProcessInterpreter::run(std::string_view commandText) {
  console_.followCommand();
  ConsoleShellIo io(console_, inputIsTerminal_);
  shell::Interpreter interpreter(dos_, io);
  // As brixcmd: a command tail without "/C" is the prompt.
  if (commandText.empty()) {
    interpreter.runInteractive();
  } else {
    interpreter.runLine(commandText);
  }
}

}  // namespace app
