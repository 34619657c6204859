#pragma once
// What the interpreter needs of its console: text out, command lines in, and the break key.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Line end of everything the interpreter prints. CR LF, as the program it serves writes to a
// redirected standard output, so that a transcript of both has one kind of line end; on a
// terminal the pair is right whatever its output processing is.
inline constexpr std::string_view lineEnd = "\r\n";

struct InputLine {
  enum class Kind { line, interrupted, endOfInput };
  Kind kind = Kind::endOfInput;
  std::string text;  // without its line end
};

class ShellIo {
 public:
  ShellIo() = default;
  ShellIo(const ShellIo&) = delete;
  ShellIo& operator=(const ShellIo&) = delete;
  virtual ~ShellIo() = default;

  virtual void write(std::string_view text) = 0;
  // One command line typed by the user; `interrupted` when the break key was pressed first.
  virtual InputLine readLine() = 0;

  // One key, for PAUSE and the questions of the commands; nothing at the end of input or on a
  // break. A console that reads whole lines gives the first character of the next line ('\r'
  // for an empty one).
  virtual std::optional<char> readKey() {
    const InputLine line = readLine();
    if (line.kind != InputLine::Kind::line) {
      return std::nullopt;
    }
    return line.text.empty() ? '\r' : line.text.front();
  }

  // An interactive session on a terminal keeps it in the prompt's own mode, without echo, from
  // its start to its end: keys typed ahead while a command runs show where the prompt reads
  // them, not where the cursor happened to be.
  virtual void startPromptSession() {}
  virtual void endPromptSession() {}
  // Around every program the interpreter starts: the terminal as the session found it, and
  // the prompt's mode again afterwards.
  virtual void lendTerminal() {}
  virtual void takeTerminalBack() {}

  // One key as readKey gives it, waiting no longer than `limit` on a keyboard; `timedOut`
  // when the time ran out first. Input that is no keyboard has its keys there already.
  struct TimedKey {
    std::optional<char> key;
    bool timedOut = false;
  };
  virtual TimedKey readKeyWithin(std::chrono::milliseconds /*limit*/) { return {readKey(), false}; }

  // CLS: a console that is a screen clears it and puts the cursor at its top left; one that
  // is not (a file, a pipe) gets nothing.
  virtual void clearScreen() {}

  // The break key was pressed since the last clear.
  [[nodiscard]] virtual bool breakPending() const = 0;
  virtual void clearBreak() = 0;
  // What shows that a break stopped something: "^C" unless the terminal echoed it already,
  // and a line end.
  virtual void showBreak() = 0;

  // One write, so that nothing else on the terminal lands between a line and its end.
  void writeLine(std::string_view text) {
    std::string line(text);
    line += lineEnd;
    write(line);
  }
};

}  // namespace shell
