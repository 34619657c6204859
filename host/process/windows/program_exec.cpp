#include "host/process/program_exec.h"

#include <windows.h>

#include "host/common/windows/unique_handle.h"
#include "host/common/windows/windows_text.h"
#include "host/dos/drive_table.h"
#include "host/process/session_channel.h"
#include "host/process/windows/command_job.h"
#include "host/terminal/termination.h"
#include "host/terminal/windows/console_control.h"

namespace host {
namespace {

// Why a program could not be started, as DOS's 4Bh reports it.
//   FILE_NOT_FOUND, INVALID_NAME         file not found
//   PATH_NOT_FOUND                       path not found
//   BAD_EXE_FORMAT, EXE_MACHINE_TYPE_MISMATCH,
//   EXE_MARKED_INVALID, BAD_FORMAT       bad format
//   ENVVAR_NOT_FOUND, BAD_ENVIRONMENT    bad environment
//   NOT_ENOUGH_MEMORY, OUTOFMEMORY       not enough memory
//   anything else                        access denied
DosError startFailure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return DosError::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
      return DosError::pathNotFound;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_EXE_MARKED_INVALID:
    case ERROR_BAD_FORMAT:
      return DosError::badFormat;
    case ERROR_ENVVAR_NOT_FOUND:
    case ERROR_BAD_ENVIRONMENT:
      return DosError::badEnvironment;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return DosError::notEnoughMemory;
    default:
      return DosError::accessDenied;
  }
}

// The caller's entries without any channel of an earlier hand-over, and ours, as the block
// CreateProcess takes: each entry ends in a NUL, and one more ends the block.
std::wstring environmentBlock(const std::vector<std::string>& environment,
                              const SessionChannel& channel) {
  const std::string ownPrefix = std::string(sessionFdVariable) + "=";
  std::wstring block;
  for (const std::string& entry : environment) {
    if (!entry.starts_with(ownPrefix)) {
      block += wideOfUtf8(entry);
      block += L'\0';
    }
  }
  block += wideOfUtf8(channel.environmentEntry());
  block += L'\0';
  block += L'\0';
  return block;
}

// The program's name quoted, then the tail as DOS passes it: the program splits it itself.
std::wstring commandLine(const std::string& hostPath, std::string_view commandTail) {
  std::wstring line = L"\"" + wideOfUtf8(hostPath) + L"\"";
  if (!commandTail.empty()) {
    line += L' ';
    line += wideOfDosBytes(commandTail);
  }
  return line;
}

// Ctrl+C and Ctrl+Break belong to the command while it runs.
class CommandRunning {
 public:
  CommandRunning() { setCommandRunning(true); }
  CommandRunning(const CommandRunning&) = delete;
  CommandRunning& operator=(const CommandRunning&) = delete;
  ~CommandRunning() { setCommandRunning(false); }
};

void waitFor(HANDLE process) {
  const HANDLE waits[2] = {process, requestEvent()};
  while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
    if (terminationRequested()) {
      // The command is ended with the program, not left behind on the console.
      TerminateProcess(process, 1);
      endIfTerminationRequested();
    }
  }
}

bool adoptReport(const SessionChannel& channel, DriveTable& drives) {
  const std::optional<std::string> report = channel.report();
  if (!report) {
    return false;
  }
  if (const std::optional<DriveTable> reported = DriveTable::parse(*report)) {
    drives.adoptPositions(*reported);
  }
  return true;
}

// The exit status Windows gives a process whose loader could not load it.
constexpr DWORD kCouldNotLoad = 0xC0000135;  // STATUS_DLL_NOT_FOUND

// Starts `program` with the command line and environment, waits for it and adopts what it
// reports; `returnCode` gets its exit status.
DosStatus startAndWait(const std::string& hostPath, std::wstring line,
                       const std::vector<std::string>& environment, DriveTable& drives,
                       std::uint8_t& returnCode) {
  returnCode = 0;
  auto channel = SessionChannel::create(drives.serialize());
  if (!channel.ok()) {
    return channel.status;
  }
  std::wstring block = environmentBlock(environment, channel.value);
  const std::wstring program = wideOfUtf8(hostPath);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const CommandRunning running;
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, block.data(), nullptr,
                      &startup, &started)) {
    return {startFailure(GetLastError())};
  }
  const UniqueHandle process(started.hProcess);
  const UniqueHandle thread(started.hThread);
  tieToProgram(process.get());
  ResumeThread(thread.get());
  waitFor(process.get());
  DWORD status = 0;
  GetExitCodeProcess(process.get(), &status);
  if (!adoptReport(channel.value, drives) && status == kCouldNotLoad) {
    return {DosError::badFormat};  // a failed start, not a command that failed
  }
  returnCode = static_cast<std::uint8_t>(status & 0xFF);
  return {};
}

}  // namespace

DosStatus runProgram(const std::string& hostPath, std::string_view commandTail,
                     const std::vector<std::string>& environment, DriveTable& drives,
                     bool* stopped) {
  // Windows ends a process with an exit code, not a signal: a stopped command shows as one
  // that ended.
  if (stopped != nullptr) {
    *stopped = false;
  }
  // A command line ends at its first NUL: a tail holding one would run a shorter command.
  if (commandTail.find('\0') != std::string_view::npos) {
    return {DosError::invalidFunction};
  }
  std::uint8_t ignored = 0;
  return startAndWait(hostPath, commandLine(hostPath, commandTail), environment, drives, ignored);
}

DosStatus runCommandProgram(const std::string& hostPath, std::string_view commandTail,
                            const std::vector<std::string>& environment, DriveTable& drives,
                            std::uint8_t& returnCode) {
  returnCode = 0;
  // A command line ends at its first NUL: a tail holding one would run a shorter command.
  if (commandTail.find('\0') != std::string_view::npos) {
    return {DosError::invalidFunction};
  }
  return startAndWait(hostPath, commandLine(hostPath, commandTail), environment, drives,
                      returnCode);
}

}  // namespace host
