#include "shell/interpreter.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "shell/batch_expansion.h"
#include "shell/command_line.h"
#include "shell/commands/command_table.h"
#include "shell/commands/drive_commands.h"
#include "shell/external_program.h"
#include "shell/lent_terminal.h"
#include "shell/messages.h"
#include "shell/prompt.h"
#include "shell/redirected_io.h"
#include "shell/redirection.h"

namespace shell {
namespace {

std::string_view withoutEchoMarks(std::string_view line) {
  line = trimLeft(line);
  while (!line.empty() && line.front() == '@') {
    line.remove_prefix(1);
  }
  return line;
}

// The files of one pipeline stage, closed when the stage has run.
class StageFiles {
 public:
  explicit StageFiles(host::Dos& dos) : dos_(dos) {}
  StageFiles(const StageFiles&) = delete;
  StageFiles& operator=(const StageFiles&) = delete;
  ~StageFiles() {
    for (const host::Handle handle : handles_) {
      dos_.close(handle);
    }
  }
  void keep(host::Handle handle) { handles_.push_back(handle); }

 private:
  host::Dos& dos_;
  std::vector<host::Handle> handles_;
};

std::optional<host::Handle> openOutput(host::Dos& dos, const PipelineStage& stage) {
  if (stage.append) {
    const auto opened = dos.open(stage.output, host::Access::write);
    if (opened.ok()) {
      dos.seek(opened.value, 0, host::SeekOrigin::end);
      return opened.value;
    }
  }
  const auto created = dos.create(stage.output, host::attribute::normal);
  if (!created.ok()) {
    return std::nullopt;
  }
  return created.value;
}

}  // namespace

Interpreter::Interpreter(host::Dos& dos, ShellIo& io) : session_(dos, io) {
  session_.runCommand = [this](std::string_view line) {
    // A batch file called from IF or FOR runs to its end before their work goes on.
    const std::size_t depth = session_.batches.size();
    execute(line);
    runBatches(depth);
  };
}

void Interpreter::runLine(std::string_view line) { carryOut(line, true); }

void Interpreter::runUserLine(std::string_view line) { carryOut(line, false); }

void Interpreter::carryOut(std::string_view line, bool literal) {
  // The boundary of every command: what a command can raise ends that command line in the
  // interpreter's words, never the process the interpreter runs in (the program itself, when
  // it carries its commands out inside).
  try {
    if (literal) {
      session_.literalLine = true;
      execute(line);
      session_.literalLine = false;
    } else {
      executeWithRedirection(line);
    }
    runBatches(0);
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

namespace {

// The terminal in the prompt's mode for as long as the session lasts.
class PromptSession {
 public:
  explicit PromptSession(ShellIo& console) : console_(console) { console_.startPromptSession(); }
  PromptSession(const PromptSession&) = delete;
  PromptSession& operator=(const PromptSession&) = delete;
  ~PromptSession() { console_.endPromptSession(); }

 private:
  ShellIo& console_;
};

}  // namespace

void Interpreter::runInteractive() {
  ShellIo& console = session_.console();
  session_.interactive = true;
  const PromptSession prompt(console);
  while (!session_.exitRequested) {
    if (session_.echoOn) {
      console.write(promptText(session_));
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
    runUserLine(input.text);
    if (session_.echoOn && !session_.exitRequested) {
      console.write(lineEnd);
    }
  }
}

void Interpreter::executeWithRedirection(std::string_view line) {
  host::Dos& dos = session_.dos;
  ShellIo& console = session_.console();
  const auto stages = parsePipeline(line);
  if (!stages) {
    console.writeLine(message::syntaxError);
    return;
  }
  // What the stage before wrote, for the next one to read: DOS's pipe is a file.
  std::optional<host::Handle> piped;
  for (std::size_t index = 0; index < stages->size(); ++index) {
    const PipelineStage& stage = (*stages)[index];
    const bool last = index + 1 == stages->size();
    StageFiles files(dos);
    RedirectedIo io(console, dos);
    if (piped) {
      files.keep(*piped);
      dos.seek(*piped, 0, host::SeekOrigin::start);
      io.takeInputFrom(*piped);
      piped.reset();
    }
    if (!stage.input.empty()) {
      const auto opened = dos.open(stage.input, host::Access::read);
      if (!opened.ok()) {
        console.writeLine(message::fileNotFound);
        return;
      }
      files.keep(opened.value);
      io.takeInputFrom(opened.value);
    }
    if (!stage.output.empty()) {
      const auto opened = openOutput(dos, stage);
      if (!opened) {
        console.writeLine(message::fileCreationError);
        return;
      }
      files.keep(*opened);
      io.sendOutputTo(*opened);
    } else if (!last) {
      const auto temporary = dos.createTemporary();
      if (!temporary.ok()) {
        console.writeLine(message::fileCreationError);
        return;
      }
      piped = temporary.value;
      io.sendOutputTo(*piped);
    }
    session_.setIo(io);
    session_.redirectedInput = io.input();
    session_.redirectedOutput = io.output();
    executeStage(stage.command, stage.input);
    session_.setIo(console);
    session_.redirectedInput.reset();
    session_.redirectedOutput.reset();
    if (const auto failure = io.writeFailure()) {
      console.writeLine(*failure);
    }
    if (console.breakPending()) {
      break;
    }
  }
  if (piped) {
    dos.close(*piped);
  }
}

void Interpreter::executeStage(std::string_view command, std::string_view input) {
  const LentTerminal terminal(session_.console(), namesTheConsole(command, input));
  execute(command);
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
  runNamedProgram(session_, word.firstWord, word.afterFirstWord, session_.inBatch());
}

void Interpreter::failCommandLine(std::string_view words) {
  session_.stopBatches();
  session_.literalLine = false;
  session_.setIo(session_.console());
  session_.redirectedInput.reset();
  session_.redirectedOutput.reset();
  session_.console().writeLine(words);
}

void Interpreter::runBatches(std::size_t floor) {
  ShellIo& console = session_.console();
  while (session_.batches.size() > floor) {
    if (console.breakPending()) {
      console.clearBreak();
      console.showBreak();
      if (confirmTermination()) {
        session_.stopBatches();
        return;
      }
      continue;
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
  if (trimLeft(line).starts_with(':')) {
    return;  // a label
  }
  const BatchRun& batch = session_.batches.back();
  const bool outerLiteral = session_.literalLine;
  session_.literalLine = batch.literal;
  const std::string expanded = batch.literal
                                   ? std::string(line)
                                   : expandBatchLine(line, batch.parameters, session_.environment);
  const std::string_view text = trimLeft(expanded);
  if (session_.echoOn && !text.starts_with('@')) {
    ShellIo& console = session_.console();
    console.write(lineEnd);
    console.write(promptText(session_));
    console.writeLine(expanded);
  }
  if (session_.literalLine) {
    execute(text);
  } else {
    executeWithRedirection(text);
  }
  session_.literalLine = outerLiteral;
}

bool Interpreter::confirmTermination() {
  ShellIo& console = session_.console();
  console.write(message::terminateBatch);
  for (;;) {
    const std::optional<char> key = console.readKey();
    if (!key || console.breakPending()) {
      // No one left to answer, or a second Ctrl+C: the batch file ends.
      console.clearBreak();
      console.writeLine("Y");
      return true;
    }
    if (*key == 'y' || *key == 'Y' || *key == 'n' || *key == 'N') {
      console.writeLine(std::string(1, *key));
      return *key == 'y' || *key == 'Y';
    }
  }
}

}  // namespace shell
