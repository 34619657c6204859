#include "host/process/session_store.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace host::session_store {
namespace {

// A drive table is a few kilobytes at most. The content ends at its first NUL.
constexpr DWORD channelSize = 1 << 16;

HANDLE handleOf(int number) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(number)); }

class View {
 public:
  explicit View(HANDLE mapping)
      : bytes_(static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, channelSize))) {}
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  ~View() {
    if (bytes_ != nullptr) {
      UnmapViewOfFile(bytes_);
    }
  }
  [[nodiscard]] char* bytes() const { return bytes_; }

 private:
  char* bytes_;
};

}  // namespace

DosResult<int> create() {
  // Inheritable: the interpreter is started with the handles it may inherit.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0, channelSize, nullptr);
  if (mapping == nullptr) {
    return {-1, {DosError::notEnoughMemory}};
  }
  // Handle values fit in 32 bits, so that 32- and 64-bit processes can share them.
  return {static_cast<int>(reinterpret_cast<std::intptr_t>(mapping)), {}};
}

bool replace(int number, std::string_view content) {
  if (content.size() >= channelSize) {
    return false;
  }
  const View view(handleOf(number));
  if (view.bytes() == nullptr) {
    return false;
  }
  std::memcpy(view.bytes(), content.data(), content.size());
  view.bytes()[content.size()] = '\0';
  return true;
}

// Only a mapping of ours can be read at all: a stray number naming another kind of handle
// fails to map.
std::optional<std::string> read(int number) {
  if (number <= 0) {
    return std::nullopt;
  }
  const View view(handleOf(number));
  if (view.bytes() == nullptr) {
    return std::nullopt;
  }
  const auto* end = static_cast<const char*>(std::memchr(view.bytes(), '\0', channelSize));
  if (end == nullptr) {
    return std::nullopt;
  }
  return std::string(view.bytes(), static_cast<std::size_t>(end - view.bytes()));
}

void keepFromChildren(int number) {
  SetHandleInformation(handleOf(number), HANDLE_FLAG_INHERIT, 0);
}

void close(int number) noexcept { CloseHandle(handleOf(number)); }

std::optional<std::string> takeVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  std::string taken(value);
  // Gone from both copies of the environment: the run-time's and the one children get.
  SetEnvironmentVariableA(name.c_str(), nullptr);
  _putenv((name + "=").c_str());
  return taken;
}

}  // namespace host::session_store
