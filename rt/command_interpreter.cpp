#include "rt/command_interpreter.h"

#include <utility>

#include "rt/run_error.h"

namespace rt {
namespace {

constexpr std::string_view comspecPrefix = "COMSPEC=";
constexpr std::string_view defaultInterpreter = "\\COMMAND.COM";

[[noreturn]] void raiseStartFailure(const host::DosStatus& status) {
  if (status.error == host::DosError::notEnoughMemory) {
    raiseError(error::outOfMemory);
  }
  raiseError(error::illegalFunctionCall);
}

}  // namespace

CommandInterpreter::CommandInterpreter(host::Dos& dos) : dos_(dos) {}

void CommandInterpreter::addHandOver(std::function<void()> give, std::function<void()> take) {
  handOvers_.push_back({std::move(give), std::move(take)});
}

std::string CommandInterpreter::commandTail(std::string_view commandText) {
  if (commandText.empty()) {
    return {};
  }
  std::string tail = "/C ";
  tail += commandText;
  return tail;
}

std::string CommandInterpreter::interpreterPath() const {
  // Byte for byte and upper case only: "comspec=" is some other variable.
  for (const std::string& entry : dos_.environment()) {
    if (entry.starts_with(comspecPrefix)) {
      return entry.substr(comspecPrefix.size());
    }
  }
  // Relative to no directory but to the drive that is current now.
  return std::string(defaultInterpreter);
}

void CommandInterpreter::runCommand(std::string_view commandText) {
  if (commandText.size() > maxCommandLength) {
    raiseError(error::illegalFunctionCall);
  }
  const std::string tail = commandTail(commandText);
  const std::string path = interpreterPath();
  const bool builtIn = builtIn_ != nullptr && dos_.isBundledInterpreter(path);
  const host::DosStatus started = builtIn ? runHandedOver([&] { return runBuiltIn(commandText); })
                                          : runHandedOver([&] { return dos_.execute(path, tail); });
  lastCommandStopped_ = !builtIn && dos_.lastProgramStopped();
  // Only now, with the program whole again, may the trap see the failure.
  if (!started.ok()) {
    raiseStartFailure(started);
  }
}

host::DosStatus CommandInterpreter::runBuiltIn(std::string_view commandText) {
  // A command tail cannot carry a NUL to a program: the bundled interpreter refuses the same
  // text wherever it runs.
  if (commandText.find('\0') != std::string_view::npos) {
    return {host::DosError::invalidFunction};
  }
  builtIn_->run(commandText);
  return {};
}

host::DosStatus CommandInterpreter::runHandedOver(const std::function<host::DosStatus()>& run) {
  // The interpreter runs with the system's own break handling; the program runs without.
  dos_.setBreakChecking(breakCheckingToRestore_);
  std::size_t given = 0;
  host::DosStatus started;
  try {
    handOver(given);
    started = run();
  } catch (...) {
    // A hook that fails must not leave the rest of the program handed over.
    takeBack(given);
    throw;
  }
  takeBack(given);
  return started;
}

void CommandInterpreter::handOver(std::size_t& given) {
  for (HandOver& hook : handOvers_) {
    if (hook.give) {
      hook.give();
    }
    ++given;
  }
}

void CommandInterpreter::takeBack(std::size_t given) {
  while (given > 0) {
    --given;
    HandOver& hook = handOvers_[given];
    if (hook.take) {
      hook.take();
    }
  }
  // A change of the setting made by a command outlasts the program.
  breakCheckingToRestore_ = dos_.breakChecking();
  dos_.setBreakChecking(false);
}

}  // namespace rt
