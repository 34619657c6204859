// A command that never ends by itself, for tools/windows.sh's run that is ended outright while
// it waits for one: every 100 ms it appends a byte to the file HANG_COMMAND_BEAT names, so
// that the script can tell whether it still runs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main() {
  const char* beat = std::getenv("HANG_COMMAND_BEAT");
  if (beat == nullptr) {
    return 2;
  }
  for (;;) {
    if (std::FILE* file = std::fopen(beat, "ab")) {
      std::fputc('.', file);
      std::fclose(file);
    }
    Sleep(100);
  }
}
