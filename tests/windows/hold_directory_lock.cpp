// Holds the run lock of a directory for a while, as another run in the middle of its work
// would: tools/windows.sh starts it to see a run wait for the lock, or give up.
//   hold_directory_lock DIRECTORY MILLISECONDS
// Prints "held" once the lock is taken.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/dos/windows/directory_lock.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: hold_directory_lock DIRECTORY MILLISECONDS\n", stderr);
    return 2;
  }
  host::DirectoryLock lock;
  DWORD error = 0;
  if (lock.tryLock(argv[1], error) != std::optional<bool>(true)) {
    std::fprintf(stderr, "hold_directory_lock: not taken (error %lu)\n", error);
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  return 0;
}
