// The channel that carries the drive state to the interpreter and back.
#include "host/process/session_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace {

// Exercises both ends of a session channel inside one process: the creating side stores a text for
// the interpreter and later reads its report, while the link side is found through an environment
// variable holding a descriptor number. A test sets that variable, takes the link, and then checks
// that the variable is gone and what the channel holds. The environment is shared by the whole
// process, so a value left behind by one take would reach the next.
void announce(const std::string& value) {
  ::setenv(std::string(host::sessionFdVariable).c_str(), value.c_str(), 1);
}

bool announced() { return std::getenv(std::string(host::sessionFdVariable).c_str()) != nullptr; }

TEST(SessionChannelTest, StateGoesToTheChildAndComesBack) {
  auto created = host::SessionChannel::create("current C\n");
  ASSERT_TRUE(created.ok());
  const host::SessionChannel& channel = created.value;
  EXPECT_EQ(channel.environmentEntry(),
            std::string(host::sessionFdVariable) + "=" + std::to_string(channel.fd()));
  EXPECT_EQ(channel.report(), std::nullopt);

  // The child's copy of the descriptor, as it inherits it.
  const int inherited = ::dup(channel.fd());
  // The variable carries the number of the duplicate, so the channel's own descriptor stays open
  // for reading the report, whatever the link does with its copy.
  announce(std::to_string(inherited));
  auto link = host::SessionLink::takeFromEnvironment();
  ASSERT_TRUE(link.has_value());
  EXPECT_FALSE(announced());
  EXPECT_EQ(link->driveState(), "current C\n");
  // A descriptor made by dup starts without close-on-exec, so the flag seen here was set by the
  // take. Without it, programs started later would inherit the channel.
  EXPECT_NE(::fcntl(inherited, F_GETFD) & FD_CLOEXEC, 0);

  ASSERT_TRUE(link->report("current D\n"));
  EXPECT_EQ(channel.report(), "current D\n");
  // A shorter report replaces a longer one whole.
  ASSERT_TRUE(link->report(""));
  // An empty report is still a report, unlike std::nullopt, which means none has been made.
  EXPECT_EQ(channel.report(), "");
}

TEST(SessionChannelTest, StrayVariableIsDroppedAndNothingIsTouched) {
  testing_support::TempDir dir;
  dir.write("plain", "brixsel-session 1 request\ncurrent C\n");
  const int plainFile = ::open((dir.path() / "plain").c_str(), O_RDWR);
  ASSERT_GE(plainFile, 0);
  // The last value names an open, writable file whose text reads like a request. It must be
  // refused, and the read after the loop shows that it was left unchanged.
  for (const std::string& value :
       {std::string("1"), std::string("abc"), std::string("-3"), std::string("4x"),
        std::string("999"), std::string(""), std::to_string(plainFile)}) {
    announce(value);
    EXPECT_FALSE(host::SessionLink::takeFromEnvironment().has_value()) << value;
    EXPECT_FALSE(announced()) << value;
  }
  ::close(plainFile);
  EXPECT_EQ(dir.read("plain"), "brixsel-session 1 request\ncurrent C\n");
  EXPECT_FALSE(host::SessionLink::takeFromEnvironment().has_value());
}

TEST(SessionChannelTest, ChannelAlreadyReportedIsNoRequest) {
  auto created = host::SessionChannel::create("current C\n");
  ASSERT_TRUE(created.ok());
  const int inherited = ::dup(created.value.fd());
  announce(std::to_string(inherited));
  auto first = host::SessionLink::takeFromEnvironment();
  ASSERT_TRUE(first.has_value());
  first->report("current D\n");
  // A second interpreter handed the same descriptor finds a report, not a request.
  const int again = ::dup(created.value.fd());
  announce(std::to_string(again));
  EXPECT_FALSE(host::SessionLink::takeFromEnvironment().has_value());
  ::close(again);
}

}  // namespace
