// Holds the run lock of a directory, as another run in the middle of its work would: the tests
// start it to see a run wait for the lock, give up, or go on once its holder is killed.
//   hold_run_lock DIRECTORY [MILLISECONDS]
// Prints "held" once the lock is taken, and keeps it for that long (without one, until it is
// ended).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/dos/run_lock_file.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: hold_run_lock DIRECTORY [MILLISECONDS]\n", stderr);
    return 2;
  }
  host::RunLockFile lock;
  const host::RunLockTry taken = lock.tryLock(argv[1]);
  if (taken.outcome != host::RunLockTry::Outcome::taken) {
    std::fprintf(stderr, "hold_run_lock: not taken: %s\n",
                 taken.reason.empty() ? "another holds it" : taken.reason.c_str());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  if (argc == 2) {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoul(argv[2], nullptr, 10)));
  return 0;
}
