#include "shell/interpreter.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "shell/batch_expansion.h"
#include "shell/command_description.h"
#include "shell/command_line.h"
#include "shell/commands/command_table.h"
#include "shell/commands/drive_commands.h"
#include "shell/external_program.h"
#include "shell/lent_terminal.h"
#include "shell/messages.h"
#include "shell/prompt.h"
#include "shell/redirected_io.h"

namespace shell {

// The files of one pipeline stage, closed when the stage has run.
class StageFiles {
 public:
  explicit StageFiles(host::Dos& dos) : dos_(dos) {}
  StageFiles(const StageFiles&) = delete;
  StageFiles& operator=(const StageFiles&) = delete;
  ~StageFiles() {
    for (const host::Handle handle : handles_) {
      // DOS's interpreter closes a redirection's file without looking at the answer: what
      // was written has been, and each write's failure is shown as it happens.
      host::ignoreStatus(dos_.close(handle));
    }
  }
  void keep(host::Handle handle) { handles_.push_back(handle); }

 private:
  host::Dos& dos_;
  std::vector<host::Handle> handles_;
};

namespace {

// ">>" goes on at the end of the file, when there is one; ">" (or ">>" of a new file)
// starts it empty.
std::optional<host::Handle> openOutput(host::Dos& dos, const CommandDescription& command) {
  if (command.append) {
    const auto opened = dos.open(command.output, host::Access::write);
    if (opened.ok()) {
      if (dos.seek(opened.value, 0, host::SeekOrigin::end).ok()) {
        return opened.value;
      }
      // Written from its start, the file would lose what ">>" was to keep: nothing is
      // written to it, and the close of a file nothing was written to loses nothing.
      host::ignoreStatus(dos.close(opened.value));
      return std::nullopt;
    }
  }
  const auto created = dos.create(command.output, host::attribute::normal);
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
    execute(parseLiteralLine(line));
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
      execute(parseLiteralLine(line));
      session_.literalLine = false;
    } else {
      runPipeline(line);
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

void Interpreter::runPipeline(std::string_view line) {
  const auto commands = parseUserLine(line);
  if (!commands) {
    session_.console().writeLine(message::syntaxError);
    return;
  }
  // What the stage before wrote, for the next one to read: DOS's pipe is a file.
  std::optional<host::Handle> piped;
  for (std::size_t index = 0; index < commands->size(); ++index) {
    const bool last = index + 1 == commands->size();
    if (!runStage((*commands)[index], piped, last) || session_.console().breakPending()) {
      break;
    }
  }
  if (piped) {
    // A pipe left by a stopped pipeline: a temporary file, nothing in it is wanted.
    host::ignoreStatus(session_.dos.close(*piped));
  }
}

bool Interpreter::runStage(const CommandDescription& command, std::optional<host::Handle>& piped,
                           bool last) {
  host::Dos& dos = session_.dos;
  ShellIo& console = session_.console();
  StageFiles files(dos);
  RedirectedIo io(console, dos);
  if (piped) {
    files.keep(*piped);
    const host::Handle from = *piped;
    piped.reset();
    const auto rewound = dos.seek(from, 0, host::SeekOrigin::start);
    if (!rewound.ok()) {
      console.writeLine(message::failure(rewound.status));
      return false;
    }
    io.takeInputFrom(from);
  }
  if (!redirect(command, io, files, last ? nullptr : &piped)) {
    return false;
  }
  session_.setIo(io);
  session_.redirectedInput = io.input();
  session_.redirectedOutput = io.output();
  {
    const LentTerminal terminal(console, command.readsConsole);
    execute(command);
  }
  session_.setIo(console);
  session_.redirectedInput.reset();
  session_.redirectedOutput.reset();
  if (const auto failure = io.writeFailure()) {
    console.writeLine(*failure);
  }
  return true;
}

bool Interpreter::redirect(const CommandDescription& command, RedirectedIo& io, StageFiles& files,
                           std::optional<host::Handle>* pipeToNext) {
  host::Dos& dos = session_.dos;
  ShellIo& console = session_.console();
  if (!command.input.empty()) {
    const auto opened = dos.open(command.input, host::Access::read);
    if (!opened.ok()) {
      console.writeLine(message::fileNotFound);
      return false;
    }
    files.keep(opened.value);
    io.takeInputFrom(opened.value);
  }
  if (!command.output.empty()) {
    const auto opened = openOutput(dos, command);
    if (!opened) {
      console.writeLine(message::fileCreationError);
      return false;
    }
    files.keep(*opened);
    io.sendOutputTo(*opened);
  } else if (pipeToNext != nullptr) {
    const auto temporary = dos.createTemporary();
    if (!temporary.ok()) {
      console.writeLine(message::fileCreationError);
      return false;
    }
    *pipeToNext = temporary.value;
    io.sendOutputTo(temporary.value);
  }
  return true;
}

void Interpreter::execute(const CommandDescription& command) {
  if (command.blank) {
    return;
  }
  if (command.drive) {
    selectDrive(session_.dos, session_.io(), *command.drive);
    return;
  }
  if (const Command* internal = findCommand(command.keyword)) {
    if (asksForHelp(*internal, command.words)) {
      showHelp(*internal, session_.io());
      return;
    }
    internal->run(session_, command.arguments);
    return;
  }
  runNamedProgram(session_, command.firstWord, command.tail, session_.inBatch());
}

// The console is put back before the words are written, as an exception may have left a stage's io
// set in the session.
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
      // Cleared before the question, because confirmTermination takes a pending break as a yes.
      // After a no, the loop goes on with the next line.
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
    // The line is copied and next moved on before it runs, since the command may start or end
    // batch files and so invalidate `top`. The loop fetches the top afresh each time.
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
    execute(parseLiteralLine(text));
  } else {
    runPipeline(text);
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
      // The answer is written out here because a terminal read key by key does not echo it. Other
      // keys are ignored and the wait goes on.
      console.writeLine(std::string(1, *key));
      return *key == 'y' || *key == 'Y';
    }
  }
}

}  // namespace shell
