/*
 * Finds out whether the console window will vanish with the program, and can hold it open until a
 * key is pressed. windowClosesWithProgram looks up the parent's file name for isDesktopStart once
 * the program proves to be alone on its console. holdWindowUntilKey opens the console by name, so
 * redirected standard streams do not matter.
 */
#include "host/terminal/window_of_its_own.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <string>

#include "host/common/windows/unique_handle.h"
#include "host/common/windows/windows_text.h"

namespace host {
namespace {

// The file name of the parent process's program, as UTF-8; empty when it cannot be learnt.
std::string parentImage() {
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) {
    return {};
  }
  const DWORD self = GetCurrentProcessId();
  DWORD parent = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more != FALSE;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  // A second pass, because the parent may be listed before this process.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more != FALSE && parent != 0;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == parent) {
      return utf8OfWide(entry.szExeFile);
    }
  }
  return {};
}

}  // namespace

bool windowClosesWithProgram() {
  // Two slots suffice: a larger count is still returned in full, and 0 means failure.
  DWORD processes[2] = {};
  const DWORD sharing = GetConsoleProcessList(processes, 2);
  if (sharing != 1) {
    return false;
  }
  return isDesktopStart(sharing, parentImage().c_str());
}

void holdWindowUntilKey() {
  const auto console = [](const wchar_t* name) {
    return UniqueHandle(CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
  };
  const UniqueHandle in = console(L"CONIN$");
  const UniqueHandle out = console(L"CONOUT$");
  if (!in.valid() || !out.valid()) {
    return;
  }
  constexpr char text[] = "\r\nPress any key to close this window . . .";
  DWORD written = 0;
  WriteConsoleA(out.get(), text, sizeof text - 1, &written, nullptr);
  // Drops keys typed earlier, which would otherwise close the window at once.
  FlushConsoleInputBuffer(in.get());
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    // A failed read ends the hold instead of looping for ever.
    if (ReadConsoleInputW(in.get(), &record, 1, &read) == FALSE || read == 0) {
      return;
    }
    // Key releases, mouse and resize events do not count.
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != FALSE) {
      return;
    }
  }
}

}  // namespace host
