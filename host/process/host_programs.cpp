/*
 * Lets DOS services start host processes through the ProgramRunner interface: a stateless object
 * forwards each call to runProgram or runCommandProgram.
 */
#include "host/process/program_exec.h"

namespace host {
namespace {

class HostPrograms final : public ProgramRunner {
 public:
  DosStatus run(const std::string& hostPath, std::string_view commandTail,
                const std::vector<std::string>& environment, DriveTable& drives,
                bool* stopped) override {
    return runProgram(hostPath, commandTail, environment, drives, stopped);
  }
  // On an error status `returnCode` reads 0, being cleared before anything can fail.
  DosStatus runCommand(const std::string& hostPath, std::string_view commandTail,
                       const std::vector<std::string>& environment, DriveTable& drives,
                       std::uint8_t& returnCode) override {
    return runCommandProgram(hostPath, commandTail, environment, drives, returnCode);
  }
};

}  // namespace

// Built on the first call; callers share the one object and must not delete it.
ProgramRunner& hostPrograms() {
  static HostPrograms programs;
  return programs;
}

}  // namespace host
