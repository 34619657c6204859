#pragma once
// Running a program as DOS function 4Bh would: a child process with the command tail, the
// environment and the terminal, waited for. When the child is this project's interpreter it
// hands its final drive and directories back, and they are adopted.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"
#include "host/dos/program_runner.h"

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

// The same for a program a command interpreter starts, with the tail as the host's programs
// expect it: on Linux its words are the arguments (as a DOS program's start-up code reads its
// tail); on Windows the tail goes whole into the command line, quotes kept, for the program's own
// parser. `returnCode` gets what it ended with: its exit status, or 128 and the signal's number
// when a signal ended it.
DosStatus runCommandProgram(const std::string& hostPath, std::string_view commandTail,
                            const std::vector<std::string>& environment, DriveTable& drives,
                            std::uint8_t& returnCode);

// The two above as the DOS services take them (openHostDos()).
ProgramRunner& hostPrograms();

}  // namespace host
