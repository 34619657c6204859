// A program for the interpreter to start in the tests, built for the host the tests run on:
// prints "<count>:<first>:<second>:<GREETING>" and a line feed, and ends with exit status 3,
// so that a test sees the arguments, the environment and the return code it was given.
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The line feed as it is, not as the C run-time's text mode would make it.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const char* greeting = std::getenv("GREETING");
  const std::string line = std::to_string(argc - 1) + ":" + (argc > 1 ? argv[1] : "") + ":" +
                           (argc > 2 ? argv[2] : "") + ":" + (greeting != nullptr ? greeting : "") +
                           "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 3;
}
