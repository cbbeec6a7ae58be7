// A change of the local time while the caller waits, end to end: the zone
// rule (TZ) of the door's environment ends or starts daylight saving a few
// seconds after launch, which moves the time of day as a real change does
// without touching the machine's clock. The caller keeps their minutes and
// the inactivity limit keeps counting from their last key. The waits in here
// only let the change pass and guard against a hang; nothing is timed.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/pty_session.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_node.h"

namespace {

const std::string kPromptEnd = "To continue";
constexpr int kGuardMs = 20000;

// "XST0XDT-<ahead>" with a rule that changes at `at`: with `dstNow` the
// daylight saving in force ends then (the clock goes back), otherwise it
// begins then (the clock goes on). The other change is at the end of the
// year. A rule's time is in the local time in force before the change; its
// day is zero-based and counts 29 February.
std::string ZoneChangingAt(time_t at, int aheadMinutes, bool dstNow) {
  time_t local = at + (dstNow ? aheadMinutes * 60 : 0);
  tm t;
  gmtime_r(&local, &t);
  char change[32];
  std::snprintf(change, sizeof change, "%d/%02d:%02d:%02d", t.tm_yday, t.tm_hour, t.tm_min,
                t.tm_sec);
  char zone[96];
  std::snprintf(zone, sizeof zone, "XST0XDT-%d:%02d,%s,%s", aheadMinutes / 60, aheadMinutes % 60,
                dstNow ? "J365/23" : change, dstNow ? change : "J365/23");
  return zone;
}

std::string EndLine(const std::string& dir) {
  std::ifstream in(dir + "/addrex.log");
  std::string line, last;
  while (std::getline(in, line)) last = line;
  std::size_t at = last.find("]: ");
  return at == std::string::npos ? last : last.substr(at + 3);
}

// With the sysop's screen and 90 minutes left, the change comes; a resize of
// the sysop's window then makes the door look at its watchdogs without a key,
// and the caller's Enter after it ends the run as usual.
TEST(ClockChange, TakesNoTimeFromTheCaller) {
  struct Case {
    const char* name;
    int aheadMinutes;
    bool dstNow;
  };
  const Case cases[] = {
      // Today: "You ran out of time!" with 90 minutes left.
      {"daylight saving ends: the clock goes back an hour", 60, true},
      // Today: "No activity in 5 minutes - quitting!".
      {"daylight saving starts: the clock goes on an hour", 60, false},
      // As a clock set back two minutes: today the inactivity end.
      {"the clock goes back two minutes", 2, true},
  };
  time_t now = time(nullptr);
  tm today;
  gmtime_r(&now, &today);
  if (today.tm_mon == 11 && today.tm_mday == 31)
    GTEST_SKIP() << "the rules here need a change of the year well ahead";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    WriteTestNode(node, "90");
    SocketPair line;
    const time_t changeAt = time(nullptr) + 3;
    const char* zone = std::getenv("TZ");
    const std::string zoneBefore = zone ? zone : "";
    setenv("TZ", ZoneChangingAt(changeAt, c.aheadMinutes, c.dstNow).c_str(), 1);
    PtySession sysop(ADDREX_BINARY, {"/H3"}, node.path(), {}, "xterm-256color", {{line.door, 3}});
    if (zone)
      setenv("TZ", zoneBefore.c_str(), 1);
    else
      unsetenv("TZ");
    std::string stream;
    ASSERT_TRUE(ReadUntil(line.caller, kPromptEnd, stream));
    ASSERT_TRUE(sysop.WaitForText(kPromptEnd));
    while (time(nullptr) <= changeAt + 1) usleep(100000);
    // The door acts on the resize and draws its screen again.
    const std::size_t drawn = sysop.Output().size();
    sysop.Resize(30, 80);
    for (int tries = 0; tries < 200 && sysop.Output().size() == drawn; ++tries)
      sysop.WaitForText("not on the screen", 100);
    WriteAll(line.caller, "\r");
    EXPECT_EQ(0, sysop.WaitForExit(kGuardMs));
    EXPECT_EQ("end: normal end, exit code 0", EndLine(node.path()));
    EXPECT_EQ(ReviewedStream(), stream + ReadRest(line.caller));
  }
}

}  // namespace
