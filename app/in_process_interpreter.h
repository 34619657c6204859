#pragma once
// The bundled interpreter carried out inside the program: the same interpreter code brixcmd is
// built from, over the program's own DOS (its drives and directories) and printing through the
// program's console, with standard input for the lines of its prompt.
#include <optional>
#include <string_view>

#include "host/dos/dos.h"
#include "rt/built_in_interpreter.h"
#include "rt/console.h"

namespace app {

class InProcessInterpreter final : public rt::BuiltInInterpreter {
 public:
  // Whether standard input is the terminal stays the same for every command: `inputIsTerminal`
  // when the caller has asked already, else asked once here.
  InProcessInterpreter(host::Dos& dos, rt::Console& console,
                       std::optional<bool> inputIsTerminal = std::nullopt);

  void run(std::string_view commandText) override;

 private:
  host::Dos& dos_;
  rt::Console& console_;
  bool inputIsTerminal_;
};

}  // namespace app
