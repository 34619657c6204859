#include "shell/interpreter.h"

#include <optional>

#include "host/dos/dos_names.h"
#include "shell/batch_file.h"
#include "shell/command_line.h"
#include "shell/directory_commands.h"
#include "shell/file_commands.h"
#include "shell/messages.h"

namespace shell {
namespace {

std::string_view withoutEchoMarks(std::string_view line) {
  line = trimLeft(line);
  while (!line.empty() && line.front() == '@') {
    line.remove_prefix(1);
  }
  return line;
}

}  // namespace

Interpreter::Interpreter(host::Dos& dos, ShellIo& io) : dos_(dos), io_(io) {}

void Interpreter::runLine(std::string_view line) {
  execute(line);
  runBatches();
  if (io_.breakPending()) {
    io_.showBreak();
    io_.clearBreak();
  }
}

void Interpreter::runInteractive() {
  while (!exitRequested_) {
    if (echoOn_) {
      io_.write(promptText(dos_));
    }
    const InputLine input = io_.readLine();
    if (input.kind == InputLine::Kind::endOfInput) {
      // The host's own prompt starts on a line of its own.
      io_.write(lineEnd);
      return;
    }
    if (input.kind == InputLine::Kind::interrupted) {
      io_.showBreak();
      io_.clearBreak();
      continue;
    }
    runLine(input.text);
    if (echoOn_ && !exitRequested_) {
      io_.write(lineEnd);
    }
  }
}

void Interpreter::execute(std::string_view line) {
  // IF runs its command in place of itself: a loop, however many IFs a line holds.
  for (;;) {
    line = withoutEchoMarks(line);
    if (trim(line).empty()) {
      return;
    }
    if (const auto drive = driveDesignator(line)) {
      selectDrive(dos_, io_, *drive);
      return;
    }
    const CommandWord word = splitCommandWord(line);
    if (word.keyword != "IF") {
      dispatch(word);
      return;
    }
    const std::optional<std::string_view> command = conditionalCommand(word.rest);
    if (!command) {
      return;
    }
    line = *command;
  }
}

void Interpreter::dispatch(const CommandWord& word) {
  const std::string& name = word.keyword;
  const std::string_view rest = word.rest;
  if (name == "CD" || name == "CHDIR") {
    changeDirectory(dos_, io_, rest);
  } else if (name == "REN" || name == "RENAME") {
    renameFile(dos_, io_, rest);
  } else if (name == "COPY") {
    copyFile(dos_, io_, rest);
  } else if (name == "DEL" || name == "ERASE") {
    deleteFiles(dos_, io_, rest);
  } else if (name == "TYPE") {
    typeFile(dos_, io_, rest);
  } else if (name == "ECHO") {
    echo(rest);
  } else if (name == "CALL") {
    call(rest);
  } else if (name == "REM") {
    // A remark does nothing.
  } else if (name == "EXIT") {
    exitRequested_ = true;
    stopBatches();
  } else {
    startBatch(word.firstWord, !batches_.empty());
  }
}

std::optional<std::string_view> Interpreter::conditionalCommand(std::string_view rest) {
  std::string_view word = takeWord(rest);
  const bool negated = host::dos_names::toUpper(word) == "NOT";
  if (negated) {
    word = takeWord(rest);
  }
  const std::string_view name = host::dos_names::toUpper(word) == "EXIST" ? takeWord(rest) : "";
  const std::string_view command = trimLeft(rest);
  if (name.empty() || command.empty()) {
    io_.writeLine(message::syntaxError);
    return std::nullopt;
  }
  if (fileExists(dos_, name) == negated) {
    return std::nullopt;
  }
  return command;
}

void Interpreter::echo(std::string_view rest) {
  // "ECHO." and its kin print what follows the mark, even if that is blank or "ON".
  if (!rest.empty() && !isBlank(rest.front())) {
    io_.writeLine(rest.substr(1));
    return;
  }
  const std::string setting = host::dos_names::toUpper(trim(rest));
  if (setting.empty()) {
    io_.writeLine(echoOn_ ? message::echoIsOn : message::echoIsOff);
    return;
  }
  if (setting == "ON" || setting == "OFF") {
    echoOn_ = setting == "ON";
    return;
  }
  io_.writeLine(rest.substr(1));
}

void Interpreter::call(std::string_view rest) {
  const std::string_view name = takeWord(rest);
  if (name.empty()) {
    return;
  }
  startBatch(name, false);
}

void Interpreter::startBatch(std::string_view word, bool chain) {
  const std::optional<std::string> path = findBatchFile(dos_, word);
  if (!path) {
    io_.writeLine(message::badCommand);
    return;
  }
  std::optional<std::vector<std::string>> lines = readBatchFile(dos_, *path);
  if (!lines) {
    io_.writeLine(message::badCommand);
    return;
  }
  if (chain) {
    batches_.back() = BatchRun{std::move(*lines), 0};
    return;
  }
  // A batch file that calls itself must not use up the machine.
  if (batches_.size() >= maxCallDepth) {
    io_.writeLine(message::insufficientMemory);
    return;
  }
  if (batches_.empty()) {
    echoBeforeBatches_ = echoOn_;
  }
  batches_.push_back(BatchRun{std::move(*lines), 0});
}

void Interpreter::runBatches() {
  while (!batches_.empty()) {
    if (io_.breakPending()) {
      stopBatches();
      return;
    }
    BatchRun& top = batches_.back();
    if (top.next >= top.lines.size()) {
      batches_.pop_back();
      if (batches_.empty()) {
        echoOn_ = echoBeforeBatches_;
      }
      continue;
    }
    const std::string line = top.lines[top.next++];
    runBatchLine(line);
  }
}

void Interpreter::runBatchLine(std::string_view line) {
  const std::string_view text = trimLeft(line);
  if (text.starts_with(':')) {
    return;  // a label
  }
  if (echoOn_ && !text.starts_with('@')) {
    io_.write(lineEnd);
    io_.write(promptText(dos_));
    io_.writeLine(line);
  }
  execute(text);
}

void Interpreter::stopBatches() {
  if (batches_.empty()) {
    return;
  }
  batches_.clear();
  echoOn_ = echoBeforeBatches_;
}

}  // namespace shell
