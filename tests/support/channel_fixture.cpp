#include "support/channel_fixture.h"

#include "host/process/program_exec.h"
#include "rt/run_error.h"

namespace testing_support {
namespace {

// C: is the test's directory; on Linux D: is the host's devices, so that a name in C: may lead
// to one (a link out of every drive is refused).
std::vector<std::string> driveSettings(const TempDir& dir) {
  std::vector<std::string> settings{"BRIXSEL_DRIVE_C=" + dir.path().string()};
#ifndef _WIN32
  settings.emplace_back("BRIXSEL_DRIVE_D=/dev");
#endif
  return settings;
}

}  // namespace

ChannelFixture::ChannelFixture()
    : hostDos(host::openHostDos(
          host::DriveTable::fromEnvironment(driveSettings(dir), dir.path().string(), ""),
          host::hostPrograms())) {}

std::uint16_t ChannelFixture::errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const rt::RunError& failure) {
    return failure.number();
  }
  return 0;
}

std::vector<std::string> ChannelFixture::readAll(const std::string& name) {
  channels.openChannel(name, 1, rt::defaultRecordLength, rt::channel_mode::read);
  std::vector<std::string> lines;
  while (true) {
    // The marker shows that the failing read leaves the caller's string untouched.
    std::string line = "unchanged";
    const std::uint16_t failure = errorOf([&] { channels.readLine(1, line); });
    if (failure != 0) {
      EXPECT_EQ(failure, rt::error::inputPastEndOfFile);
      EXPECT_EQ(line, "unchanged");
      break;
    }
    lines.push_back(line);
  }
  channels.closeChannels({1});
  return lines;
}

}  // namespace testing_support
