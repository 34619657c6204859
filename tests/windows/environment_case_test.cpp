// Windows' environment names know no case: the DOS layer takes each one in upper case, once,
// so that COMSPEC, ComSpec and comspec are one variable for the program and the interpreter.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/dos/host_directories.h"

namespace {

std::vector<std::string> entriesNamed(const std::string& upperName) {
  std::vector<std::string> found;
  for (const std::string& entry : host::processEnvironment()) {
    if (entry.starts_with(upperName + "=")) {
      found.push_back(entry);
    }
  }
  return found;
}

TEST(EnvironmentCase, NamesAreTakenInUpperCaseOnce) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"BrixselCaseProbe", L"Mixed Value"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"ComSpec", L"C:\\windows\\system32\\cmd.exe"));
  EXPECT_EQ(entriesNamed("BRIXSELCASEPROBE"),
            std::vector<std::string>{"BRIXSELCASEPROBE=Mixed Value"});
  EXPECT_EQ(entriesNamed("COMSPEC"),
            std::vector<std::string>{"COMSPEC=C:\\windows\\system32\\cmd.exe"});
  const auto all = host::processEnvironment();
  EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const std::string& entry) {
    return entry.starts_with("ComSpec=") || entry.starts_with("BrixselCaseProbe=");
  }));
}

}  // namespace
