#include "host/dos/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::settings::settingOf;
using host::settings::unknownSettingLines;

struct Named {
  std::string name;
  std::string said;  // the line for standard error; empty for a setting or a name not ours
};

// Every kind of slip a sysop makes in a name: a letter left out, one doubled, the case of a
// letter or of the whole name, a drive of two letters, a setting with a suffix, and names that
// resemble nothing.
TEST(Settings, EveryBrixselNameThatIsNoSettingIsSaidWithTheSettingItResembles) {
  const bool ignoreCase = settingOf("brixsel_lock_wait").has_value();
  const std::vector<Named> cases{
      {"BRIXSEL_DRIVE_C", ""},
      {"BRIXSEL_DRIVE_c", ""},
      {"BRIXSEL_DRIVE_Y", ""},
      {"BRIXSEL_DRIVE_Z", ""},  // known: the drive table refuses it with its own message
      {"BRIXSEL_LOCK_WAIT", ""},
      {"BRIXSEL_LOCK", ""},
      {"BRIXSEL_LPT1", ""},
      {"BRIXSEL_SESSION_FD", ""},
      {"BRIXSEL_DRVE_C", "BRIXSEL_DRVE_C: no such setting (BRIXSEL_DRIVE_C?)"},
      {"BRIXSEL_DRIVE_CC", "BRIXSEL_DRIVE_CC: no such setting (BRIXSEL_DRIVE_C?)"},
      {"BRIXSEL_DRIVE_", "BRIXSEL_DRIVE_: no such setting (BRIXSEL_DRIVE_A?)"},
      {"BRIXSEL_DRIVE_1", "BRIXSEL_DRIVE_1: no such setting (BRIXSEL_DRIVE_A?)"},
      {"BRIXSEL_LOCKWAIT", "BRIXSEL_LOCKWAIT: no such setting (BRIXSEL_LOCK_WAIT?)"},
      {"BRIXSEL_LOCK_WAITS", "BRIXSEL_LOCK_WAITS: no such setting (BRIXSEL_LOCK_WAIT?)"},
      {"BRIXSEL_LPT2", "BRIXSEL_LPT2: no such setting (BRIXSEL_LPT1?)"},
      {"BRIXSEL_LOCKS", "BRIXSEL_LOCKS: no such setting (BRIXSEL_LOCK?)"},
      {"BRIXSEL_PRINTER", "BRIXSEL_PRINTER: no such setting"},
      {"BRIXSEL_", "BRIXSEL_: no such setting"},
      {"BRIXSEL_E2E_INTERPRETER", "BRIXSEL_E2E_INTERPRETER: no such setting"},
      // A setting on a host that ignores case; not ours on one that tells the cases apart.
      {"brixsel_lock_wait", ""},
      {"BRIXSEL_lock_wait",
       ignoreCase ? "" : "BRIXSEL_lock_wait: no such setting (BRIXSEL_LOCK_WAIT?)"},
      {"BRIXSEL_Drive_C", ignoreCase ? "" : "BRIXSEL_Drive_C: no such setting (BRIXSEL_DRIVE_C?)"},
      {"COMSPEC", ""},
      {"XBRIXSEL_DRIVE_C", ""},
      {"BRIXSEL", ""},  // shorter than the prefix: none of ours
      {"BRIXSELDRIVE_C", ""},
  };
  for (const Named& named : cases) {
    const std::vector<std::string> said = unknownSettingLines({named.name + "=/srv/bbs"});
    if (named.said.empty()) {
      EXPECT_TRUE(said.empty()) << named.name << ": " << (said.empty() ? "" : said.front());
    } else {
      EXPECT_EQ(said, std::vector<std::string>{named.said}) << named.name;
    }
  }
}

TEST(Settings, OneLineForEachUnknownNameInTheOrderOfTheEnvironment) {
  EXPECT_EQ(unknownSettingLines({"BRIXSEL_B=1", "PATH=/bin", "BRIXSEL_DRIVE_C=/", "BRIXSEL_A",
                                 "BRIXSEL_DRVE_D=/srv"}),
            (std::vector<std::string>{"BRIXSEL_B: no such setting", "BRIXSEL_A: no such setting",
                                      "BRIXSEL_DRVE_D: no such setting (BRIXSEL_DRIVE_D?)"}));
}

TEST(Settings, ADriveLetterInEitherCaseIsTheSameSetting) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string upper = std::string("BRIXSEL_DRIVE_") + letter;
    const std::string lower = std::string("BRIXSEL_DRIVE_") + static_cast<char>(letter - 'A' + 'a');
    EXPECT_EQ(settingOf(upper), upper);
    EXPECT_EQ(settingOf(lower), upper);
  }
  EXPECT_FALSE(settingOf("BRIXSEL_DRIVE_CC"));
  EXPECT_FALSE(settingOf("BRIXSEL_DRIVE_"));
}

}  // namespace
