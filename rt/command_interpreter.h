#pragma once
// Runs one command line through the system's command interpreter and waits for it. While the
// interpreter runs, the program hands over what it holds (keys, the screen's cursor, the
// Ctrl-Break setting) and takes it back afterwards; only the start of the interpreter can fail.
// When the interpreter path names the bundled interpreter and one is built in, the command is
// carried out inside the program instead of in a process of its own, with the same hand-over.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"
#include "rt/built_in_interpreter.h"

namespace rt {

class CommandInterpreter {
 public:
  // The longest command text the interpreter's tail can carry after "/C ".
  static constexpr std::size_t maxCommandLength = 124;

  explicit CommandInterpreter(host::Dos& dos);

  // `give` runs before every command, in the order registered; `take` runs after it, in the
  // reverse order, also when the interpreter could not be started.
  void addHandOver(std::function<void()> give, std::function<void()> take);

  // The interpreter to carry out commands with when the interpreter path is the bundled one;
  // none (the default) starts every interpreter as a program.
  void setBuiltIn(BuiltInInterpreter* builtIn) { builtIn_ = builtIn; }

  // Raises 5 for a text over 124 bytes (nothing is run) or an interpreter that cannot be
  // started, 7 when there is too little memory to start it. Whatever the command itself does
  // or fails to do raises nothing.
  void runCommand(std::string_view commandText);
  // Whether the last command's interpreter, a program of this system's own, was stopped by a
  // signal before the command finished (so a drive or directory it was to select may not be).
  [[nodiscard]] bool lastCommandStopped() const { return lastCommandStopped_; }

  // The Ctrl-Break setting the program owes the system: the one found at start-up until a
  // command leaves another in force. The end of the run puts it back.
  [[nodiscard]] bool breakCheckingToRestore() const { return breakCheckingToRestore_; }
  void setBreakCheckingToRestore(bool on) { breakCheckingToRestore_ = on; }

  // The tail and the interpreter path, as runCommand builds them.
  static std::string commandTail(std::string_view commandText);
  [[nodiscard]] std::string interpreterPath() const;

 private:
  struct HandOver {
    std::function<void()> give;
    std::function<void()> take;
  };

  void handOver(std::size_t& given);
  void takeBack(std::size_t given);
  host::DosStatus runHandedOver(const std::function<host::DosStatus()>& run);
  host::DosStatus runBuiltIn(std::string_view commandText);

  host::Dos& dos_;
  std::vector<HandOver> handOvers_;
  BuiltInInterpreter* builtIn_ = nullptr;
  bool breakCheckingToRestore_ = false;
  bool lastCommandStopped_ = false;
};

}  // namespace rt
