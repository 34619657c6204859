/*
 * Gives each missing standard handle the NUL device, opened for reading on input and for writing
 * on output and error.
 */
#include "host/process/standard_handles.h"

#include <windows.h>

#include <initializer_list>

namespace host {

void openClosedStandardHandles() noexcept {
  for (const DWORD standard : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE found = GetStdHandle(standard);
    // Null means no handle was set and INVALID_HANDLE_VALUE that the query failed; both count as
    // closed.
    if (found != nullptr && found != INVALID_HANDLE_VALUE) {
      continue;
    }
    // Inheritable, so that the handle can also serve commands started later.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nul =
        CreateFileW(L"NUL", standard == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    if (nul != INVALID_HANDLE_VALUE) {
      SetStdHandle(standard, nul);
    }
  }
}

void loseOutputToClosedPipes() noexcept {}

}  // namespace host
