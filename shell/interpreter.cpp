#include "shell/interpreter.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "shell/command_line.h"
#include "shell/commands/command_table.h"
#include "shell/commands/drive_commands.h"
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

Interpreter::Interpreter(host::Dos& dos, ShellIo& io) : session_(dos, io) {
  session_.runCommand = [this](std::string_view line) { execute(line); };
}

void Interpreter::runLine(std::string_view line) {
  // The boundary of every command: what a command can raise ends that command line in the
  // interpreter's words, never the process the interpreter runs in (the program itself, when
  // it carries its commands out inside).
  try {
    execute(line);
    runBatches();
  } catch (const std::bad_alloc&) {
    failCommandLine(message::insufficientMemory);
  } catch (const std::length_error&) {
    failCommandLine(message::insufficientMemory);
  } catch (const std::exception&) {
    failCommandLine(message::generalFailure);
  }
  ShellIo& console = session_.console();
  if (console.breakPending()) {
    console.showBreak();
    console.clearBreak();
  }
}

void Interpreter::runInteractive() {
  ShellIo& console = session_.console();
  session_.interactive = true;
  while (!session_.exitRequested) {
    if (session_.echoOn) {
      console.write(promptText(session_.dos));
    }
    const InputLine input = console.readLine();
    if (input.kind == InputLine::Kind::endOfInput) {
      // The host's own prompt starts on a line of its own.
      console.write(lineEnd);
      return;
    }
    if (input.kind == InputLine::Kind::interrupted) {
      console.showBreak();
      console.clearBreak();
      continue;
    }
    runLine(input.text);
    if (session_.echoOn && !session_.exitRequested) {
      console.write(lineEnd);
    }
  }
}

void Interpreter::execute(std::string_view line) {
  line = withoutEchoMarks(line);
  if (trim(line).empty()) {
    return;
  }
  if (const auto drive = driveDesignator(line)) {
    selectDrive(session_.dos, session_.io(), *drive);
    return;
  }
  const CommandWord word = splitCommandWord(line);
  if (const Command* command = findCommand(word.keyword)) {
    if (asksForHelp(*command, word.rest)) {
      showHelp(*command, session_.io());
      return;
    }
    command->run(session_, word.rest);
    return;
  }
  if (!session_.startBatch(word.firstWord, word.afterFirstWord, session_.inBatch())) {
    session_.io().writeLine(message::badCommand);
  }
}

void Interpreter::failCommandLine(std::string_view words) {
  session_.stopBatches();
  session_.setIo(session_.console());
  session_.console().writeLine(words);
}

void Interpreter::runBatches() {
  while (session_.inBatch()) {
    if (session_.console().breakPending()) {
      session_.stopBatches();
      return;
    }
    BatchRun& top = session_.batches.back();
    if (top.next >= top.lines.size()) {
      session_.finishBatch();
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
  if (session_.echoOn && !text.starts_with('@')) {
    ShellIo& io = session_.io();
    io.write(lineEnd);
    io.write(promptText(session_.dos));
    io.writeLine(line);
  }
  execute(text);
}

}  // namespace shell
