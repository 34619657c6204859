/*
 * Sends printer text to a file, a device or a command's input through Win32 handles. The base
 * class opens the target at the first text and then calls writeSome until the text is taken,
 * refused or failed. Both handles are kept as integers with -1 for none, and closeOutput resets
 * them, so closing again in the destructor does nothing.
 */
#include "host/printer/windows/printer_windows.h"

#include <windows.h>

#include <cstdlib>

#include "host/common/windows/unique_handle.h"
#include "host/common/windows/windows_text.h"
#include "host/terminal/termination.h"

namespace host {
namespace {

constexpr DWORD kCommandGraceMilliseconds = 3000;
constexpr DWORD kCommandPollMilliseconds = 20;

// INVALID_HANDLE_VALUE is -1 as an integer, which agrees with the "none" of the fields.
HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t valueOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

std::wstring hostShell() {
  const DWORD length = GetEnvironmentVariableW(L"ComSpec", nullptr, 0);
  if (length == 0) {
    return L"cmd.exe";
  }
  // The first call counts the terminating null and the second does not: a value of 7 characters
  // gives 8, then 7, and the resize drops the null.
  std::wstring shell(length, L'\0');
  shell.resize(GetEnvironmentVariableW(L"ComSpec", shell.data(), length));
  return shell;
}

}  // namespace

std::unique_ptr<Printer> openEnvironmentPrinter() {
  const DWORD length = GetEnvironmentVariableW(L"BRIXSEL_LPT1", nullptr, 0);
  if (length == 0) {
    return std::make_unique<PrinterWindows>(std::string());
  }
  std::wstring value(length, L'\0');
  value.resize(GetEnvironmentVariableW(L"BRIXSEL_LPT1", value.data(), length));
  return std::make_unique<PrinterWindows>(utf8OfWide(value));
}

void PrinterWindows::openPath(const std::string& path) noexcept {
  // Append access without general write access makes each write go to the end of a file. The file
  // is created if absent and never emptied.
  const HANDLE file =
      CreateFileW(wideOfUtf8(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    fd_ = valueOf(file);
  }
}

void PrinterWindows::openCommand(const std::string& command) noexcept {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  if (!CreatePipe(&reading, &writing, &inherited, 0)) {
    return;
  }
  const UniqueHandle readEnd(reading);
  UniqueHandle writeEnd(writing);
  // The command must not inherit the writing end. It would then hold its own input open and never
  // see it end when the printer closes.
  SetHandleInformation(writing, HANDLE_FLAG_INHERIT, 0);
  // The screen is the run's: what the command says goes nowhere.
  const UniqueHandle nowhere(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inherited, OPEN_EXISTING, 0, nullptr));
  try {
    // CreateProcessW may write into the command line, so it needs a buffer of its own. A setting
    // of "|sort" arrives here as "sort" and follows /c.
    std::wstring line = L"\"" + hostShell() + L"\" /c " + wideOfUtf8(command);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd.get();
    startup.hStdOutput = nowhere.get();
    startup.hStdError = nowhere.get();
    PROCESS_INFORMATION started{};
    // A process group of its own: the run's break key must not end the printer's command.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &started)) {
      return;
    }
    // The thread handle has no further use; the process handle is kept for the wait in
    // closeOutput.
    CloseHandle(started.hThread);
    command_ = valueOf(started.hProcess);
  } catch (...) {
    return;  // out of memory for the command line: no printer
  }
  // Text the command cannot take at once is dropped rather than waited for.
  DWORD mode = PIPE_NOWAIT;
  SetNamedPipeHandleState(writeEnd.get(), &mode, nullptr, nullptr);
  // Released only now that the command runs; on the earlier returns writeEnd closes the pipe
  // itself. The reading end closes here on return, leaving the command's copy, so writes fail once
  // the command is gone.
  fd_ = valueOf(writeEnd.release());
}

TargetPrinter::Written PrinterWindows::writeSome(std::string_view bytes,
                                                 std::size_t& count) noexcept {
  DWORD written = 0;
  if (!WriteFile(handleOf(fd_), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                 nullptr)) {
    return Written::failed;
  }
  // A full pipe in no-wait mode reports success with nothing written.
  if (written == 0) {
    return Written::nothingNow;
  }
  count = written;
  return Written::some;
}

void PrinterWindows::closeOutput() noexcept {
  // The pipe closes before the wait, since a command that reads to the end of its input would
  // otherwise not finish.
  if (fd_ >= 0) {
    CloseHandle(handleOf(fd_));
    fd_ = -1;
  }
  if (command_ < 0) {
    return;
  }
  const HANDLE process = handleOf(command_);
  // At most 150 waits of 20 ms, 3 seconds in all, with a request to terminate checked before each.
  // The loop also ends when the process does or the wait fails.
  for (DWORD waited = 0; waited < kCommandGraceMilliseconds && !terminationRequested();
       waited += kCommandPollMilliseconds) {
    if (WaitForSingleObject(process, kCommandPollMilliseconds) != WAIT_TIMEOUT) {
      break;
    }
  }
  // Closing the handle does not end the process.
  CloseHandle(process);
  command_ = -1;
}

}  // namespace host
