// A hostile neighbour for the race tests: swaps two names of one directory with
// renameat2(RENAME_EXCHANGE) as fast as it can, so that a directory and a symbolic link
// beside it keep trading places, until it is stopped by a signal.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: swap_names FIRST SECOND\n");
    return 2;
  }
  std::signal(SIGTERM, requestStop);
  std::signal(SIGINT, requestStop);
  unsigned long swaps = 0;
  while (stopRequested == 0) {
    if (::renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) != 0) {
      std::perror("swap_names");
      return 1;
    }
    ++swaps;
  }
  // An even count leaves both names where they started.
  if (swaps % 2 != 0 && ::renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) != 0) {
    std::perror("swap_names");
    return 1;
  }
  std::printf("%lu\n", swaps + swaps % 2);
  return 0;
}
