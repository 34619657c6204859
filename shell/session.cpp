#include "shell/session.h"

#include "shell/batch_file.h"
#include "shell/command_line.h"
#include "shell/messages.h"

namespace shell {

Session::Session(host::Dos& dosIn, ShellIo& console)
    : dos(dosIn),
      environment(Environment::over(dosIn.environment())),
      console_(console),
      io_(&console) {}

bool Session::startBatch(std::string_view path, std::string_view name, std::string_view parameters,
                         bool chain) {
  return startBatchLines(readBatchFile(dos, path), name, parameters, chain);
}

bool Session::startBatchLines(std::optional<std::vector<std::string>> lines, std::string_view name,
                              std::string_view parameters, bool chain) {
  if (!lines) {
    return false;
  }
  BatchRun run{std::move(*lines), 0, {std::string(name)}, literalLine};
  for (std::string& parameter : batchParameters(parameters)) {
    run.parameters.push_back(std::move(parameter));
  }
  if (chain && inBatch()) {
    batches.back() = std::move(run);
    return true;
  }
  // A batch file that calls itself must not use up the machine.
  if (batches.size() >= maxCallDepth) {
    io().writeLine(message::insufficientMemory);
    return true;
  }
  if (batches.empty()) {
    echoBeforeBatches_ = echoOn;
  }
  batches.push_back(std::move(run));
  return true;
}

void Session::finishBatch() {
  // Needs a batch file in progress: pop_back on an empty vector is undefined.
  batches.pop_back();
  if (batches.empty()) {
    echoOn = echoBeforeBatches_;
  }
}

void Session::stopBatches() {
  // Without this return, a stop outside any batch file would overwrite the user's ECHO setting
  // with an old one.
  if (batches.empty()) {
    return;
  }
  batches.clear();
  echoOn = echoBeforeBatches_;
}

}  // namespace shell
