// Whether a program's window closes with it: only a program that is its console's only process
// and that the desktop shell started waits for a key at its end.
#include "host/terminal/window_of_its_own.h"

#include <gtest/gtest.h>

namespace {

struct Start {
  const char* name;
  unsigned consoleProcesses;
  const char* parentImage;
  bool waits;
};

TEST(WindowOfItsOwn, OnlyADesktopStartAloneOnItsConsoleWaits) {
  const Start starts[] = {
      {"double-click", 1, "explorer.exe", true},
      {"double-click, the shell's name in capitals", 1, "EXPLORER.EXE", true},
      {"from a console window", 2, "cmd.exe", false},
      {"from PowerShell", 3, "powershell.exe", false},
      {"a scheduled task with a console of its own", 1, "taskhostw.exe", false},
      {"a service's scheduler", 1, "svchost.exe", false},
      {"the shell, but sharing its console", 2, "explorer.exe", false},
      {"a parent that cannot be learnt", 1, "", false},
      {"a name that only begins like the shell", 1, "explorer.exe.bak", false},
      {"no console at all", 0, "explorer.exe", false},
  };
  for (const Start& start : starts) {
    EXPECT_EQ(host::isDesktopStart(start.consoleProcesses, start.parentImage), start.waits)
        << start.name;
  }
}

#ifndef _WIN32
TEST(WindowOfItsOwn, ATerminalOutlivesItsPrograms) {
  EXPECT_FALSE(host::windowClosesWithProgram());
}
#endif

}  // namespace
