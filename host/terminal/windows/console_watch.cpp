/*
 * Program and watcher share this code, joined by one command-line format. In the program,
 * startConsoleWatch writes two handle values and the saved console state as hexadecimal arguments,
 * starts the child and keeps the event in putBack for noteConsolePutBack to set. In the child,
 * serveConsoleWatch parses the numbers, sleeps until the process ends or the event is set, and
 * applies the state if the event is unset. fieldsOf and stateOf must therefore agree in order and
 * count.
 */
#include "host/terminal/windows/console_watch.h"

#include <windows.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/windows/console_control.h"

namespace host {
namespace {

constexpr wchar_t watcherName[] = L"brixsel-watch.exe";
constexpr std::string_view watchFlag = "--watch-console";

// Stays null until a watcher runs. The event is then kept open, since the notice may come as late
// as the end of the run.
std::atomic<HANDLE> putBack{nullptr};

// Tells the watcher that the console is put back; it then simply leaves.
void noteConsolePutBack() noexcept {
  if (const HANDLE event = putBack.load()) {
    SetEvent(event);
  }
}

// The fields of a ConsoleState on the command line, in this order, as hexadecimal numbers.
std::vector<std::uint64_t> fieldsOf(const ConsoleState& state) {
  return {state.haveInputMode,        state.inputMode,      state.haveOutputMode,
          state.outputMode,           state.haveCursor,     state.cursor.dwSize,
          state.cursor.bVisible != 0, state.haveAttributes, state.attributes,
          state.haveCodePages,        state.inputCodePage,  state.outputCodePage};
}

// Reads twelve fields by position with no bounds check; the argument count tested in
// serveConsoleWatch guarantees them.
ConsoleState stateOf(const std::vector<std::uint64_t>& fields) {
  ConsoleState state;
  std::size_t i = 0;
  const auto next = [&] { return fields[i++]; };
  state.haveInputMode = next() != 0;
  state.inputMode = static_cast<DWORD>(next());
  state.haveOutputMode = next() != 0;
  state.outputMode = static_cast<DWORD>(next());
  state.haveCursor = next() != 0;
  state.cursor.dwSize = static_cast<DWORD>(next());
  state.cursor.bVisible = next() != 0 ? TRUE : FALSE;
  state.haveAttributes = next() != 0;
  state.attributes = static_cast<WORD>(next());
  state.haveCodePages = next() != 0;
  state.inputCodePage = static_cast<UINT>(next());
  state.outputCodePage = static_cast<UINT>(next());
  return state;
}

// A 64-bit value has at most 16 hexadecimal digits, so the buffer cannot run out: 255 gives "ff",
// 0 gives "0".
std::wstring hex(std::uint64_t value) {
  char text[17] = {};
  const auto end = std::to_chars(text, text + 16, value, 16).ptr;
  return std::wstring(text, end);
}

// The whole text must be one number: "1f" gives 31, while "", "0x1f" and "1fg" are refused, as is
// a value over 64 bits.
bool parseHex(std::string_view text, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

std::wstring watcherPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    // A length equal to the buffer's size means the path was cut off, so the buffer doubles (260,
    // 520, ...) until the path fits.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.rfind(L'\\');
  return path.substr(0, slash + 1) + watcherName;
}

// Ctrl+C and Ctrl+Break reach every process of the console: they are the run's business.
BOOL WINAPI ignoreKeys(DWORD event) {
  // TRUE ends the handling here, before the default handler would end the watcher; other events,
  // such as the window closing, still reach that handler.
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

class AttributeList {
 public:
  explicit AttributeList(std::vector<HANDLE> inherited) : inherited_(std::move(inherited)) {
    SIZE_T size = 0;
    // Expected to fail: with no list given, it just reports the size the storage needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      initialized_ = true;
      if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited_.data(),
                                    inherited_.size() * sizeof(HANDLE), nullptr, nullptr)) {
        list_ = list;
      }
    }
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  ~AttributeList() {
    if (initialized_) {
      DeleteProcThreadAttributeList(
          reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()));
    }
  }
  // None when the system cannot limit what the watcher inherits: it is then not started, as
  // it would keep the program's pipes open past its end.
  [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  // The attribute list points at these handles instead of copying them, so they must live as long
  // as the list.
  std::vector<HANDLE> inherited_;
  std::vector<unsigned char> storage_;
  // Separate from list_, because a list that was initialized but could not be filled must still be
  // deleted.
  bool initialized_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The watcher's command line: the flag, the two handles it inherits, the console state to put
// back.
std::wstring watcherCommandLine(const std::wstring& program, HANDLE self, HANDLE event) {
  std::wstring line = L"\"" + program + L"\" " + std::wstring(watchFlag.begin(), watchFlag.end());
  for (const std::uint64_t field :
       {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(self)),
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(event))}) {
    line += L' ' + hex(field);
  }
  for (const std::uint64_t field : fieldsOf(savedConsoleState())) {
    line += L' ' + hex(field);
  }
  return line;
}

// Starts the watcher with only `self` and `event` inherited; true when it runs.
bool startWatcher(const std::wstring& program, std::wstring line, HANDLE self, HANDLE event) {
  const AttributeList attributes({self, event});
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  // No standard handles: the watcher must hold no pipe of the program's open.
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.lpAttributeList = attributes.get();
  // Started in the program's folder, so that it holds no working directory of a run.
  const std::wstring folder = program.substr(0, program.rfind(L'\\') + 1);
  PROCESS_INFORMATION watcher{};
  // Inheritance must be TRUE for the handle list to count, and the list is read because of
  // EXTENDED_STARTUPINFO_PRESENT. CreateProcessW may write into the command line, hence the
  // modifiable copy in `line`.
  const bool running = attributes.get() != nullptr &&
                       CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT,
                                      nullptr, folder.c_str(), &startup.StartupInfo, &watcher);
  if (running) {
    CloseHandle(watcher.hThread);
    CloseHandle(watcher.hProcess);
  }
  return running;
}

}  // namespace

void startConsoleWatch() noexcept {
  static bool started = false;
  if (started || consoleOutput() == nullptr) {
    return;
  }
  // Set before the attempt, so a failed start is not repeated; a call without a console leaves it
  // unset.
  started = true;
  const std::wstring program = watcherPath();
  if (program.empty() || GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  HANDLE self = nullptr;
  // GetCurrentProcess gives a pseudo-handle that would mean the watcher itself once used there.
  // The duplicate is a real, inheritable handle with just the right to wait.
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                       SYNCHRONIZE, TRUE, 0)) {
    return;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  // Manual reset, so that the watcher's first wait does not use up the signal its second check
  // looks for.
  const HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    CloseHandle(self);
    return;
  }
  const bool running = startWatcher(program, watcherCommandLine(program, self, event), self, event);
  CloseHandle(self);
  if (!running) {
    CloseHandle(event);
    return;
  }
  // Stored before the notice is registered, so that the notice finds the event.
  putBack.store(event);
  setConsolePutBackNotice(noteConsolePutBack);
}

int serveConsoleWatch(int argc, char** argv) {
  constexpr int handles = 2;
  const std::size_t fieldCount = fieldsOf(ConsoleState{}).size();
  // With twelve state fields argc must be 16: program, flag, two handles, twelve numbers. Testing
  // it first also keeps argv[1] within range.
  if (argc != 2 + handles + static_cast<int>(fieldCount) || argv[1] != watchFlag) {
    return 2;
  }
  std::vector<std::uint64_t> numbers;
  for (int i = 2; i < argc; ++i) {
    std::uint64_t value = 0;
    if (!parseHex(argv[i], value)) {
      return 2;
    }
    numbers.push_back(value);
  }
  SetConsoleCtrlHandler(ignoreKeys, TRUE);
  // An inherited handle has the same value in the child, which is why it can travel as a number.
  const HANDLE program = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(numbers[0]));
  const HANDLE event = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(numbers[1]));
  const HANDLE waits[handles] = {program, event};
  if (WaitForMultipleObjects(handles, waits, FALSE, INFINITE) == WAIT_FAILED) {
    return 1;
  }
  // Both may be signalled by the time the watcher wakes, and the wait then reports the process,
  // the lower index. The event is asked for itself, or a console already put back would be
  // overwritten.
  if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0) {
    return 0;  // the program put everything back itself
  }
  applyConsoleState(stateOf({numbers.begin() + handles, numbers.end()}));
  return 0;
}

}  // namespace host
