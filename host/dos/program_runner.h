#pragma once
// How the DOS services start a host program for function 4Bh. The process room offers the
// host's way (host/process/program_exec.h); the services are handed it when they are opened,
// so that the drives and files never depend on how a program is started.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"

namespace host {

class DriveTable;

class ProgramRunner {
 public:
  ProgramRunner() = default;
  ProgramRunner(const ProgramRunner&) = delete;
  ProgramRunner& operator=(const ProgramRunner&) = delete;
  virtual ~ProgramRunner() = default;

  // A program started by DOS path (execute()); `stopped` as runProgram() sets it.
  virtual DosStatus run(const std::string& hostPath, std::string_view commandTail,
                        const std::vector<std::string>& environment, DriveTable& drives,
                        bool* stopped) = 0;
  // A program a command interpreter starts (executeProgram()), and what it ended with.
  virtual DosStatus runCommand(const std::string& hostPath, std::string_view commandTail,
                               const std::vector<std::string>& environment, DriveTable& drives,
                               std::uint8_t& returnCode) = 0;
};

}  // namespace host
