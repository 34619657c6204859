// The interpreter over any command line, any batch files and any typed input, on real files:
// drives C: and D: over two directories of a temporary tree made once for the process and
// laid out afresh for every input. Nothing may crash, and nothing may appear outside the two
// drives. A batch file that chains to itself runs for ever, as under DOS; the break key,
// pressed after a fixed number of batch lines, ends it.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/dos/drive_table.h"
#include "host/dos/posix/dos_posix.h"
#include "host/process/program_exec.h"
#include "shell/interpreter.h"
#include "shell/shell_io.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBatchLinesBeforeBreak = 400;
constexpr std::size_t kLongestFile = 512;
constexpr std::size_t kKeptOutput = 1 << 16;

void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// The tree of this process, removed when it exits.
class Tree {
 public:
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "brixsel-shell-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "no temporary directory");
    root_ = pattern;
    driveC_ = root_ / "c";
    driveD_ = root_ / "d";
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& root() const { return root_; }
  const fs::path& driveC() const { return driveC_; }
  const fs::path& driveD() const { return driveD_; }

  // The files an input starts with; the batch files hold what the input gives them.
  void layOut(const std::vector<std::string>& batches) const {
    std::error_code ignored;
    fs::remove_all(driveC_, ignored);
    fs::remove_all(driveD_, ignored);
    fs::create_directories(driveC_ / "PKT" / "SUB");
    fs::create_directories(driveD_);
    write(driveC_ / "A.BAT", batches[0]);
    write(driveC_ / "r.bat", batches[1]);
    write(driveC_ / "PKT" / "B.BAT", batches[2]);
    write(driveD_ / "d.bat", batches[3]);
    write(driveC_ / "PKT" / "ftp.ext", "041\r\n");
    write(driveC_ / "PKT" / "uABC", "packet\r\n");
    write(driveC_ / "PKT" / "SUB" / "notes.txt", "a\r\nb\r\n");
    write(driveD_ / "X.TXT", "x\x1ay");
  }

  // Only the two drives may hold anything.
  bool holdsOnlyTheDrives() const {
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(root_)) {
      if (entry.path() != driveC_ && entry.path() != driveD_) {
        return false;
      }
      ++entries;
    }
    return entries == 2;
  }

 private:
  static void write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  fs::path root_;
  fs::path driveC_;
  fs::path driveD_;
};

const Tree& tree() {
  static const Tree made;
  return made;
}

// Typed lines from the input; the break key goes down once the batch lines run out.
class ScriptedIo : public shell::ShellIo {
 public:
  explicit ScriptedIo(std::deque<std::string> typed) : typed_(std::move(typed)) {}

  void write(std::string_view text) override {
    if (output_.size() > kKeptOutput) {
      output_.clear();
    }
    output_ += text;
  }

  shell::InputLine readLine() override {
    if (typed_.empty()) {
      return {shell::InputLine::Kind::endOfInput, {}};
    }
    std::string line = std::move(typed_.front());
    typed_.pop_front();
    return {shell::InputLine::Kind::line, std::move(line)};
  }

  // Asked before every batch line.
  [[nodiscard]] bool breakPending() const override { return ++asked_ > kBatchLinesBeforeBreak; }
  void clearBreak() override {}
  void showBreak() override { write("^C\r\n"); }

 private:
  std::deque<std::string> typed_;
  std::string output_;
  mutable int asked_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  const bool interactive = input.ConsumeBool();
  const bool programLine = input.ConsumeBool();
  std::vector<std::string> batches;
  for (int i = 0; i < 4; ++i) {
    batches.push_back(input.ConsumeRandomLengthString(kLongestFile));
  }
  const std::string line = input.ConsumeRandomLengthString(kLongestFile);
  std::deque<std::string> typed;
  while (input.remaining_bytes() > 0) {
    typed.push_back(input.ConsumeRandomLengthString(kLongestFile));
  }

  const Tree& files = tree();
  files.layOut(batches);
  {
    host::DosPosix dos(
        host::DriveTable::fromEnvironment({"BRIXSEL_DRIVE_C=" + files.driveC().string(),
                                           "BRIXSEL_DRIVE_D=" + files.driveD().string()},
                                          files.driveC().string(), ""));
    dos.startProgramsWith(host::hostPrograms());
    ScriptedIo io(std::move(typed));
    shell::Interpreter interpreter(dos, io);
    if (interactive) {
      interpreter.runInteractive();
    } else {
      // The program's own lines half of the time, a user's (redirection, pipes) otherwise.
      if (programLine) {
        interpreter.runLine(line);
      } else {
        interpreter.runUserLine(line);
      }
    }
  }
  check(files.holdsOnlyTheDrives(), "something outside the drives");
  return 0;
}
