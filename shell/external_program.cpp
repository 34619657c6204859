#include "shell/external_program.h"

#include <optional>

#include "shell/lent_terminal.h"
#include "shell/messages.h"
#include "shell/program_search.h"

namespace shell {
namespace {

// One standard handle of this process on a redirection's file for as long as the object
// lives, as DOS's interpreter forces the handles of the program it starts.
class ForcedHandle {
 public:
  ForcedHandle(host::Dos& dos, host::Handle standard, std::optional<host::Handle> file)
      : dos_(dos), standard_(standard) {
    if (!file) {
      return;
    }
    const auto saved = dos.duplicateHandle(standard);
    if (!saved.ok()) {
      return;
    }
    if (!dos.forceDuplicateHandle(*file, standard).ok()) {
      // The standard handle stays as it was (the program gets the interpreter's own), and
      // the copy made to restore it is not needed: nothing is lost if its close fails.
      host::ignoreStatus(dos.close(saved.value));
      return;
    }
    saved_ = saved.value;
  }
  ForcedHandle(const ForcedHandle&) = delete;
  ForcedHandle& operator=(const ForcedHandle&) = delete;
  ~ForcedHandle() {
    if (saved_) {
      // Putting back a handle the interpreter held a moment ago fails only when the host
      // has no handle left to give; after the program has run there is nothing better to
      // do than go on, and the next command's output shows where it went.
      host::ignoreStatus(dos_.forceDuplicateHandle(*saved_, standard_));
      host::ignoreStatus(dos_.close(*saved_));
    }
  }

 private:
  host::Dos& dos_;
  host::Handle standard_;
  std::optional<host::Handle> saved_;
};

}  // namespace

void runExternalProgram(Session& session, std::string_view path, std::string_view tail) {
  host::Dos& dos = session.dos;
  host::DosStatus status;
  {
    const ForcedHandle input(dos, host::standardInput, session.redirectedInput);
    const ForcedHandle output(dos, host::standardOutput, session.redirectedOutput);
    const LentTerminal terminal(session.console());
    status = dos.executeProgram(path, tail, session.environment.entries());
  }
  if (status.ok()) {
    session.errorLevel = dos.returnCode();
    return;
  }
  const bool refused = status.error == host::DosError::accessDenied;
  session.console().writeLine(refused ? message::aboutFile("Access denied", path)
                                      : std::string(message::badCommand));
}

void runNamedProgram(Session& session, std::string_view name, std::string_view tail, bool chain) {
  auto program = findProgram(session.dos, session.environment, name);
  if (program && !program->isBatch) {
    runExternalProgram(session, program->path, tail);
    return;
  }
  const bool started =
      program &&
      (program->read ? session.startBatchLines(std::move(program->lines), name, tail, chain)
                     : session.startBatch(program->path, name, tail, chain));
  if (!started) {
    // On the screen even when the output is redirected, as DOS's interpreter shows it.
    session.console().writeLine(message::badCommand);
  }
}

}  // namespace shell
