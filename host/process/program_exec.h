#pragma once
// Running a program as DOS function 4Bh would: a child process with the command tail, the
// environment and the terminal, waited for. When the child is this project's interpreter it
// hands its final drive and directories back, and they are adopted.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"

namespace host {

class DriveTable;

// `hostPath` is the program's file on the host; `commandTail` is passed on unchanged.
// Errors are DOS's: fileNotFound, accessDenied, badFormat, notEnoughMemory, ...
// `stopped`, when given, is set when the program was this project's interpreter and a signal
// ended it before it reported back: its command never finished, and what it changed (a drive,
// a directory) is unknown.
DosStatus runProgram(const std::string& hostPath, std::string_view commandTail,
                     const std::vector<std::string>& environment, DriveTable& drives,
                     bool* stopped = nullptr);

// The same for a program a command interpreter starts: its arguments are the tail's words (as
// a DOS program's start-up code reads its tail), and `returnCode` gets what it ended with:
// its exit status, or 128 and the signal's number when a signal ended it.
DosStatus runProgramWithArguments(const std::string& hostPath,
                                  const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& environment, DriveTable& drives,
                                  std::uint8_t& returnCode, bool* stopped = nullptr);

}  // namespace host
