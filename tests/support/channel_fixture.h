#pragma once
// Channels over real files: drive C: is a fresh temporary directory, and every DOS call goes
// through a FaultyDos, so that a test can count transfers or make one call fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/dos/host_dos.h"
#include "rt/text_channel.h"
#include "support/faulty_dos.h"
#include "support/temp_dir.h"

namespace testing_support {

class ChannelFixture : public ::testing::Test {
 protected:
  ChannelFixture();

  // The number of the RunError the action raises, or 0 when it raises none.
  static std::uint16_t errorOf(const std::function<void()>& action);
  // Every line of the file, read through channel 1 until it raises 62.
  std::vector<std::string> readAll(const std::string& name);

  TempDir dir;
  std::unique_ptr<host::HostDos> hostDos;
  FaultyDos dos{*hostDos};
  rt::TextChannel channels{dos};
};

}  // namespace testing_support
