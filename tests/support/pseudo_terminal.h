#pragma once
// A pseudo-terminal for tests of the keyboard and of the terminal's putting back: the test
// types on the master side and reads what the program wrote there, and can start a child
// process for which the terminal is its controlling terminal, so that the terminal's own
// signal keys reach it as they reach the program.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace testing_support {

class PseudoTerminal {
 public:
  PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  [[nodiscard]] int master() const { return master_; }
  // A descriptor of the terminal's own side, not a controlling terminal of this process.
  [[nodiscard]] int slave() const { return slave_; }
  [[nodiscard]] const std::string& slavePath() const { return slavePath_; }

  void type(std::string_view keys) const;
  // The bytes written to the terminal, until none have come for `quiet`.
  [[nodiscard]] std::string output(
      std::chrono::milliseconds quiet = std::chrono::milliseconds(200)) const;
  // Bytes typed and not yet read.
  [[nodiscard]] int queuedInput() const;
  [[nodiscard]] termios mode() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

// A child process that leads a session of its own with the pseudo-terminal as controlling
// terminal and as standard input, output and error. The body reports how far it got with
// report(), returns the exit code, and never returns into the test framework.
class ChildOnTerminal {
 public:
  using Report = std::function<void(std::string_view)>;

  ChildOnTerminal(const PseudoTerminal& terminal, const std::function<int(const Report&)>& body);
  ChildOnTerminal(const ChildOnTerminal&) = delete;
  ChildOnTerminal& operator=(const ChildOnTerminal&) = delete;
  ~ChildOnTerminal();

  [[nodiscard]] pid_t pid() const { return pid_; }
  // The next line the child reported; empty when none came in time.
  std::string nextReport(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // The wait status; -1 when the child did not end in time (it is then killed).
  int waitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(5));

 private:
  pid_t pid_ = -1;
  int reports_ = -1;
  std::string pending_;
  bool ended_ = false;
};

}  // namespace testing_support
