// The interpreter's environment: names without case as DOS has them over a host whose names
// have case, the order kept, and the size DOS gives it.
#include "shell/environment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using shell::Environment;

TEST(Environment, FindsNamesWithoutCaseTheFirstOneFirst) {
  Environment environment({"Path=/first", "PATH=/second", "home=/h"});
  EXPECT_EQ(environment.get("path"), "/first");
  EXPECT_EQ(environment.get("HOME"), "/h");
  environment.set("PATH", "");  // the first goes, the second comes forward
  EXPECT_EQ(environment.get("Path"), "/second");
  environment.set("PATH", "");
  EXPECT_EQ(environment.get("PATH"), std::nullopt);
  EXPECT_EQ(environment.entries(), (std::vector<std::string>{"home=/h"}));
}

TEST(Environment, RemovingKeepsTheOthersFound) {
  Environment environment;
  for (const char* name : {"A", "B", "C", "D"}) {
    environment.set(name, std::string("v") + name);
  }
  environment.set("B", "");
  environment.set("a", "");
  EXPECT_EQ(environment.get("C"), "vC");
  EXPECT_EQ(environment.get("D"), "vD");
  environment.set("c", "new");
  EXPECT_EQ(environment.entries(), (std::vector<std::string>{"C=new", "D=vD"}));
  EXPECT_EQ(environment.size(), std::string("C=new").size() + 1 + std::string("D=vD").size() + 1);
}

// The first lookups search the entries and later ones use an index: whichever answers, and
// wherever between the changes the index is made, the answers are the same.
TEST(Environment, AnswersTheSameBeforeAndAfterItsIndexIsMade) {
  for (int warmUp = 0; warmUp <= 24; ++warmUp) {
    SCOPED_TRACE(warmUp);
    Environment environment({"Path=/first", "PATH=/second", "home=/h", "x=1"});
    for (int lookup = 0; lookup < warmUp; ++lookup) {
      EXPECT_EQ(environment.get("nothing"), std::nullopt);
    }
    EXPECT_EQ(environment.get("path"), "/first");
    environment.set("Home", "/new");
    EXPECT_EQ(environment.get("HOME"), "/new");
    environment.set("PATH", "");  // the first goes, the second comes forward
    EXPECT_EQ(environment.get("Path"), "/second");
    environment.set("added", "a");
    EXPECT_EQ(environment.get("ADDED"), "a");
    environment.set("X", "");
    EXPECT_EQ(environment.get("x"), std::nullopt);
    EXPECT_EQ(environment.get("added"), "a");
    environment.set("PATH", "");
    EXPECT_EQ(environment.get("PATH"), std::nullopt);
    EXPECT_EQ(environment.get("home"), "/new");
    EXPECT_EQ(environment.entries(), (std::vector<std::string>{"HOME=/new", "ADDED=a"}));
  }
}

// A session reads the DOS's kept entries in place: what one session changes, in any way, is
// its own, and the next session over the same entries starts from them as they were.
TEST(Environment, ChangesToAnEnvironmentOverKeptEntriesStayItsOwn) {
  const std::vector<std::string> kept{"Path=/first", "PATH=/second", "home=/h"};
  const std::vector<std::string> before = kept;
  const std::vector<std::function<void(Environment&)>> changes{
      [](Environment& e) { e.set("PATH", ""); },
      [](Environment& e) { e.set("home", "/new"); },
      [](Environment& e) { e.set("ADDED", "a"); },
  };
  for (const auto& change : changes) {
    Environment first = Environment::over(kept);
    EXPECT_EQ(first.entries(), kept);
    EXPECT_EQ(first.size(), Environment(kept).size());
    change(first);
    EXPECT_NE(first.entries(), kept);
    EXPECT_EQ(kept, before);
    const Environment next = Environment::over(kept);
    EXPECT_EQ(next.get("path"), "/first");
    EXPECT_EQ(next.get("HOME"), "/h");
    EXPECT_EQ(next.get("ADDED"), std::nullopt);
  }
}

TEST(Environment, RefusesAnEntryBeyondItsSize) {
  Environment environment;
  ASSERT_EQ(environment.capacity(), Environment::dosCapacity);
  // "N=" and the zero after the value: the largest value that fits, and one more.
  const std::size_t largest = Environment::dosCapacity - 3;
  environment.set("N", std::string(largest, 'x'));
  EXPECT_EQ(environment.size(), Environment::dosCapacity);
  EXPECT_THROW(environment.set("M", "y"), shell::OutOfEnvironmentSpace);
  EXPECT_EQ(environment.get("M"), std::nullopt);
  environment.set("N", "short");  // smaller always fits
  environment.set("M", "y");
  EXPECT_EQ(environment.get("M"), "y");
}

TEST(Environment, AHostEnvironmentBeyondTheSizeStillGrowsALittle) {
  const std::string big = "BIG=" + std::string(Environment::dosCapacity, 'b');
  Environment environment({big});
  EXPECT_EQ(environment.capacity(), big.size() + 1 + Environment::roomBeyondHost);
  environment.set("PROMPT", "$P$G");
  EXPECT_THROW(environment.set("HUGE", std::string(Environment::roomBeyondHost, 'h')),
               shell::OutOfEnvironmentSpace);
}

}  // namespace
