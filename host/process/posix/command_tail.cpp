#include "host/process/command_tail.h"

namespace host {

// The program that starts us passes the tail as one argument; a user's shell may split it.
std::string commandTailOf(int argc, char** argv) {
  std::string tail;
  for (int index = 1; index < argc; ++index) {
    if (index > 1) {
      tail += ' ';
    }
    tail += argv[index];
  }
  return tail;
}

}  // namespace host
