// runChild on Windows (the rest of child_process.h is the Linux tests' own): CreateProcess with
// pipes for standard input and for standard output and error together, no console window of its
// own, and a job so that a child killed at its timeout takes whatever it started with it.
#include <windows.h>

#include <array>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/common/windows/unique_handle.h"
#include "support/child_process.h"

namespace testing_support {
namespace {

using host::UniqueHandle;

constexpr int kStartAttempts = 3;
constexpr DWORD kStartRetryMilliseconds = 200;

std::wstring wide(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                      length);
  return result;
}

// One argument as the C run-time's parser reads it back.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, L'\\');
  return result + L"\"";
}

// The program's name quoted, the rest as a user types it after the name in a console: the
// programs read their command tail whole, as DOS hands it over, not as the C run-time splits it.
std::wstring commandLine(const std::vector<std::string>& arguments) {
  std::wstring line = quoted(wide(arguments.front()));
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    line += L' ';
    line += wide(arguments[i]);
  }
  return line;
}

std::wstring environmentBlock(const std::vector<std::string>& entries) {
  std::wstring block;
  for (const std::string& entry : entries) {
    block += wide(entry);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

void makePipe(UniqueHandle& read, UniqueHandle& write, bool childReads) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
    throw std::runtime_error("pipe failed");
  }
  read.reset(readEnd);
  write.reset(writeEnd);
  // Only the child's end is inherited.
  SetHandleInformation(childReads ? writeEnd : readEnd, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

ChildResult runChild(const ChildRun& run) {
  UniqueHandle inputRead;
  UniqueHandle inputWrite;
  UniqueHandle outputRead;
  UniqueHandle outputWrite;
  makePipe(inputRead, inputWrite, true);
  makePipe(outputRead, outputWrite, false);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputRead.get();
  startup.hStdOutput = outputWrite.get();
  startup.hStdError = outputWrite.get();
  std::wstring line = commandLine(run.arguments);
  std::wstring block = environmentBlock(run.environment);
  const std::wstring program = wide(run.arguments.front());
  const std::wstring directory = run.directory.wstring();
  // Only this child's two pipe ends are inherited: a child started meanwhile on another
  // thread must not keep them open.
  HANDLE inherited[] = {inputRead.get(), outputWrite.get()};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
      !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr)) {
    throw std::runtime_error("cannot limit the handles a child inherits");
  }
  STARTUPINFOEXW extended{};
  extended.StartupInfo = startup;
  extended.StartupInfo.cb = sizeof extended;
  extended.lpAttributeList = attributes;
  PROCESS_INFORMATION started{};
  // Wine on a loaded machine now and then fails a start that succeeds a moment later.
  bool made = false;
  for (int attempt = 0; attempt < kStartAttempts && !made; ++attempt) {
    if (attempt > 0) {
      Sleep(kStartRetryMilliseconds);
    }
    made = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED |
                              EXTENDED_STARTUPINFO_PRESENT,
                          block.data(), directory.empty() ? nullptr : directory.c_str(),
                          &extended.StartupInfo, &started) != 0;
  }
  DeleteProcThreadAttributeList(attributes);
  if (!made) {
    throw std::runtime_error("cannot start " + run.arguments.front() + " (error " +
                             std::to_string(GetLastError()) + ")");
  }
  const UniqueHandle process(started.hProcess);
  const UniqueHandle thread(started.hThread);
  const UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job.valid()) {
    AssignProcessToJobObject(job.get(), process.get());
  }
  ResumeThread(thread.get());
  inputRead.reset();
  outputWrite.reset();

  // The input goes on a thread of its own, so that a child that prints before it reads
  // cannot block both sides.
  std::thread feeder([&] {
    std::size_t done = 0;
    while (done < run.input.size()) {
      DWORD written = 0;
      if (!WriteFile(inputWrite.get(), run.input.data() + done,
                     static_cast<DWORD>(run.input.size() - done), &written, nullptr) ||
          written == 0) {
        break;
      }
      done += written;
    }
    inputWrite.reset();
  });

  ChildResult result;
  bool notified = false;
  // The reader ends at the pipe's end; the timeout ends the child, which ends the pipe.
  std::thread timer;
  const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  timer = std::thread([&] {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(run.timeout).count();
    if (WaitForSingleObject(stop, static_cast<DWORD>(milliseconds)) == WAIT_TIMEOUT) {
      result.timedOut = true;
      if (job.valid()) {
        TerminateJobObject(job.get(), 1);
      } else {
        TerminateProcess(process.get(), 1);
      }
    }
  });
  std::array<char, 4096> chunk{};
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(outputRead.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got,
                  nullptr) ||
        got == 0) {
      break;
    }
    result.output.append(chunk.data(), got);
    if (!notified && !run.untilOutput.empty() &&
        result.output.find(run.untilOutput) != std::string::npos) {
      notified = true;
      run.onOutput(static_cast<int>(started.dwProcessId));
    }
  }
  WaitForSingleObject(process.get(), INFINITE);
  SetEvent(stop);
  timer.join();
  CloseHandle(stop);
  feeder.join();
  DWORD status = 0;
  GetExitCodeProcess(process.get(), &status);
  result.exitCode = static_cast<int>(status);
  return result;
}

std::vector<std::string> environmentWithoutSettings() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    if (text.starts_with(L"BRIXSEL_") || text.starts_with(L"COMSPEC=") || text.starts_with(L"=")) {
      continue;
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    entries.push_back(std::move(narrow));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

}  // namespace testing_support
