#pragma once
// The interpreter in this process over drive C: on a fresh directory, with a console that
// records what is written and plays back what is typed: for tests that compare the resulting
// tree and the text printed with what DOS gives.
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/dos/host_dos.h"
#include "shell/interpreter.h"
#include "shell/shell_io.h"
#include "support/temp_dir.h"

namespace testing_support {

class RecordingIo : public shell::ShellIo {
 public:
  void write(std::string_view text) override {
    output += text;
    if (breakAfterWrites > 0 && --breakAfterWrites == 0) {
      ++breaks;
    }
  }
  shell::InputLine readLine() override;
  [[nodiscard]] bool breakPending() const override { return breaks > 0; }
  void clearBreak() override {
    if (breaks > 0) {
      --breaks;
    }
  }
  void showBreak() override { writeLine("^C"); }

  std::string output;
  std::deque<std::string> typed;
  // How many times the break key is pressed: each one pending until the interpreter clears it.
  int breaks = 0;
  // One more press after this many writes (0: none).
  int breakAfterWrites = 0;
};

// Host files below the drive: names in lower case (DOS compares without case), contents
// byte for byte; directories end in "/" and are listed when they hold nothing.
using Tree = std::map<std::string, std::string>;

class ShellFixture {
 public:
  // `files`: relative host paths and contents; a path ending in "/" is a directory.
  explicit ShellFixture(const Tree& files = {});

  // Runs each line as a user types it (with redirection), in one interpreter; the text
  // printed.
  std::string run(const std::vector<std::string>& lines);
  [[nodiscard]] Tree tree() const;
  [[nodiscard]] const TempDir& directory() const { return dir_; }
  RecordingIo& io() { return io_; }
  shell::Interpreter& interpreter() { return interpreter_; }

 private:
  TempDir dir_;
  RecordingIo io_;
  std::unique_ptr<host::HostDos> dos_;
  shell::Interpreter interpreter_;
};

// One case of a table: lines typed over a tree, the text DOS prints and the tree it leaves.
struct ShellCase {
  const char* title;
  Tree files;
  std::vector<std::string> lines;
  std::string output;
  Tree after = {};                     // empty: the same as `files`
  std::deque<std::string> typed = {};  // what the keyboard answers, a line each
};

inline void PrintTo(const ShellCase& c, std::ostream* out) { *out << c.title; }

// Runs the case in a fresh fixture and checks the text printed and the tree left.
void expectDosResult(const ShellCase& c);

}  // namespace testing_support
