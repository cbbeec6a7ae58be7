#include "door/input/door_read_key.h"

#include <gtest/gtest.h>

#include <string>

#include "door/input/fossil.h"
#include "door/input/status_bar.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/key_reading.h"

namespace {

constexpr long long At(int h, int m, int s) {
  return ((h * 60LL + m) * 60 + s) * 1000;
}

// A door with a caller on the fake line, the default idle limit and the
// status bar off (tests that want it turn it on).
void RemoteDoor(FreshDoor& fresh) {
  SetKeyReadingDoor(false);
  ASSERT_TRUE(FossilInit());
  (void)fresh;
}

void LocalDoor() {
  SetKeyReadingDoor(true);
}

}  // namespace

TEST(DoorReadKey, ExtendedKeyIsHeldForTheNextCall) {
  FreshDoor fresh;
  RemoteDoor(fresh);
  fresh.keyboard.Type({0, 59});  // F1
  EXPECT_EQ(0, ReadKey());
  EXPECT_TRUE(door.scanCodePending);
  // The held code comes back at once: no carrier test, no poll, no timer.
  fresh.line.carrier = false;
  door.idleSince = 12345;
  door.lastKeyRemote = true;
  EXPECT_EQ(59, ReadKey());
  EXPECT_FALSE(door.scanCodePending);
  EXPECT_EQ(12345, door.idleSince);
  EXPECT_TRUE(door.lastKeyRemote);
}

TEST(DoorReadKey, LoneZeroIsAnOrdinaryKey) {
  FreshDoor fresh;
  LocalDoor();
  fresh.keyboard.Type({0});
  EXPECT_EQ(0, ReadKey());
  EXPECT_FALSE(door.scanCodePending);
}

TEST(DoorReadKey, CallerBytesAreKeysNeverSysopKeys) {
  FreshDoor fresh;
  RemoteDoor(fresh);
  fresh.line.input = std::string("\x00\x2e\x1b", 3);  // 0, 46 (Alt-C's code), ESC
  for (std::uint8_t expected : {0, 46, 27}) {
    SCOPED_TRACE(int(expected));
    EXPECT_EQ(expected, ReadKey());
    EXPECT_TRUE(door.lastKeyRemote);
  }
  EXPECT_FALSE(door.scanCodePending);
  EXPECT_FALSE(door.inChat);
}

TEST(DoorReadKey, LocalKeyIsNotRemote) {
  FreshDoor fresh;
  RemoteDoor(fresh);
  door.lastKeyRemote = true;
  fresh.keyboard.Type("q");
  EXPECT_EQ('q', ReadKey());
  EXPECT_FALSE(door.lastKeyRemote);
}

TEST(DoorReadKey, CarrierLossEndsWithMessageOnTheLocalScreenOnly) {
  FreshDoor fresh;
  RemoteDoor(fresh);
  fresh.line.carrier = false;
  fresh.line.input = "k";  // the carrier test comes first
  EXPECT_EQ(0, ExitCodeOf([] { ReadKey(); }));
  EXPECT_TRUE(door.carrierLost);
  EXPECT_EQ(std::string(80, ' '), LocalScreen().RowText(1));
  EXPECT_EQ("User Hung up!  Returning to BBS!", LocalScreen().RowText(2).substr(0, 32));
  EXPECT_EQ("", fresh.line.All());
}

TEST(DoorReadKey, LocalModeHasNoCarrierTestAndNoRemoteRead) {
  FreshDoor fresh;
  LocalDoor();
  fresh.line.carrier = false;
  fresh.line.input = "r";
  fresh.keyboard.Type("l");
  EXPECT_EQ('l', ReadKey());
  EXPECT_EQ("r", fresh.line.input);
}

TEST(DoorReadKey, IdleLimitEndsOnBothSides) {
  FreshDoor fresh;
  RemoteDoor(fresh);
  door.ansiEnabled = true;
  EXPECT_EQ(0, ExitCodeOf([] { ReadKey(); }));
  // The first key-less pass at which 300 seconds have passed.
  EXPECT_EQ(At(10, 5, 0), fresh.clock.ms_);
  EXPECT_EQ(
      "\r\n\x1b[40m\x1b[1;31mNo activity in \x1b[1;36m"
      "5\x1b[1;31m minutes - quitting!\r\n",
      fresh.line.All());
  std::string_view row = LocalScreen().RowText(2);
  EXPECT_EQ("No activity in 5 minutes - quitting!", row.substr(0, 36));
  EXPECT_EQ(0x0C, LocalScreen().Cell(1, 2).attr);   // light red on black
  EXPECT_EQ(0x0B, LocalScreen().Cell(16, 2).attr);  // the number in light cyan
}

TEST(DoorReadKey, IdleWaitAcrossMidnightStillEnds) {
  FreshDoor fresh;
  LocalDoor();
  fresh.clock.Set(23, 58, 0);
  // A watchdog that stayed quiet past midnight would wait a whole day.
  fresh.clock.onWait = [&] {
    if (fresh.clock.ms_ > At(24, 10, 0)) throw ProgramEnded{-99};
  };
  EXPECT_EQ(0, ExitCodeOf([] { ReadKey(); }));
  EXPECT_EQ(At(24, 3, 0), fresh.clock.ms_);  // 00:03:00 the next day
}

TEST(DoorReadKey, IdleSecondsCountAcrossMidnight) {
  FreshDoor fresh;
  fresh.clock.Set(23, 59, 50);
  ResetIdleTimer();
  fresh.clock.Advance(25000);
  EXPECT_EQ(25, IdleSeconds());
}

TEST(DoorReadKey, IdleLimitZeroEndsOnTheFirstPassWithoutAKey) {
  FreshDoor fresh;
  LocalDoor();
  door.idleLimitMinutes = 0;
  fresh.keyboard.Type("a");
  EXPECT_EQ('a', ReadKey());  // a pass with a key does not check
  EXPECT_EQ(0, ExitCodeOf([] { ReadKey(); }));
  EXPECT_EQ(At(10, 0, 0), fresh.clock.ms_);
}

TEST(DoorReadKey, EveryThousandthPassRefreshesTheStatusBar) {
  struct Case {
    std::int16_t countBefore;
    bool barEnabled;
    bool drawn;
    std::int16_t countAfter;
  };
  constexpr Case kCases[] = {{998, true, false, 999}, {999, true, true, 0}, {999, false, false, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.countBefore << (c.barEnabled ? " bar" : " no bar"));
    FreshDoor fresh;
    RemoteDoor(fresh);
    door.statusBarEnabled = c.barEnabled;
    door.statusForeground = 14;
    door.statusBackground = 5;
    door.minutesLeft = 42;
    door.startHour = 10;
    door.timeLimitEnforced = true;
    door.lowTimeMinutes = 1;
    door.pollCount = c.countBefore;
    fresh.line.input = "k";
    EXPECT_EQ('k', ReadKey());
    EXPECT_EQ(c.drawn ? "42 mins" : "       ", LocalScreen().RowText(25).substr(72, 7));
    EXPECT_EQ(c.countAfter, door.pollCount);
  }
}

TEST(DoorReadKey, TimeUpWhileWaiting) {
  FreshDoor fresh;
  LocalDoor();
  door.statusBarEnabled = true;
  door.minutesLeft = 1;
  door.startHour = 10;
  door.timeLimitEnforced = true;
  door.lowTimeMinutes = 1;
  EXPECT_EQ(0, ExitCodeOf([] { ReadKey(); }));
  // Ended at the first refresh once a minute had gone.
  EXPECT_GE(fresh.clock.ms_, At(10, 1, 0));
  EXPECT_LT(fresh.clock.ms_, At(10, 1, 2));
  EXPECT_EQ("You ran out of time!", LocalScreen().RowText(1).substr(0, 20));
}

TEST(DoorReadKey, AltCOpensTheChatAndTheWaitGoesOn) {
  static int hookRuns;
  static bool inChatDuringHook;
  hookRuns = 0;
  FreshDoor fresh;
  RemoteDoor(fresh);
  door.chatHook = [] {
    ++hookRuns;
    inChatDuringHook = door.inChat;
  };
  fresh.keyboard.Type({0, 46});
  fresh.clock.onWait = [&] {
    if (hookRuns == 1 && fresh.line.input.empty()) fresh.line.input = "x";
  };
  EXPECT_EQ('x', ReadKey());
  EXPECT_EQ(1, hookRuns);
  EXPECT_TRUE(inChatDuringHook);
  EXPECT_FALSE(door.inChat);
}

TEST(DoorReadKey, AltCInsideTheChatAsksItToEnd) {
  FreshDoor fresh;
  RemoteDoor(fresh);
  door.inChat = true;
  fresh.keyboard.Type({0, 46});
  EXPECT_EQ(0, ReadKey());
  EXPECT_TRUE(door.chatEndRequested);
  EXPECT_FALSE(door.scanCodePending);
}

TEST(DoorReadKey, AltHDropsTheCallerAndTheNextPassEnds) {
  FreshDoor fresh;
  RemoteDoor(fresh);
  fresh.keyboard.Type({0, 35});
  EXPECT_EQ(0, ExitCodeOf([] { ReadKey(); }));
  EXPECT_EQ(1, fresh.line.drops);
  EXPECT_EQ(std::vector<int>{1000}, fresh.clock.sleeps);
  EXPECT_EQ("User Hung up!  Returning to BBS!", LocalScreen().RowText(2).substr(0, 32));
}

TEST(DoorReadKey, AltHInLocalModeOnlyWaits) {
  FreshDoor fresh;
  LocalDoor();
  fresh.keyboard.Type({0, 35, 'y'});
  EXPECT_EQ('y', ReadKey());
  EXPECT_EQ(std::vector<int>{1000}, fresh.clock.sleeps);
  EXPECT_EQ(0, fresh.line.drops);
}

TEST(DoorReadKey, QueuedOutputGoesOutBeforeTheWait) {
  FreshDoor fresh;
  RemoteDoor(fresh);
  FossilWrite("prompt");
  std::string sentAtWait;
  fresh.clock.onWait = [&] {
    sentAtWait = fresh.line.sent;
    fresh.line.input = "k";
  };
  EXPECT_EQ('k', ReadKey());
  EXPECT_EQ("prompt", sentAtWait);
}

// An idle pass waits until the next event it acts on, not a fixed slice.

// A remote door with the status bar on; the caller's time started at
// `startH:startM:startS` and the clock stands at `nowMs`.
void BarDoor(FreshDoor& fresh, int startH, int startM, int startS, long long nowMs) {
  RemoteDoor(fresh);
  door.statusBarEnabled = true;
  door.statusForeground = 14;
  door.statusBackground = 5;
  door.minutesLeft = 42;
  door.startHour = static_cast<std::uint16_t>(startH);
  door.startMinute = static_cast<std::uint16_t>(startM);
  door.startSecond = static_cast<std::uint16_t>(startS);
  door.timeLimitEnforced = true;
  door.lowTimeMinutes = 1;
  fresh.clock.ms_ = nowMs;
}

TEST(DoorReadKeyWait, EndsWhenTheCallersMinuteChanges) {
  struct Case {
    const char* name;
    int startH, startM, startS;
    long long now;
    bool barEnabled;
    int firstWait;
  };
  // The bar's minute changes 60 full seconds after the start time's second.
  constexpr Case kCases[] = {
      {"half a minute in", 9, 59, 30, At(10, 0, 0) + 250, true, 29750},
      {"just started", 10, 0, 0, At(10, 0, 0), true, 60000},
      // The refresh that shows it needs the 1000th pass: the wait spans
      // what the count lacks after this call's first pass.
      {"a tenth before the change", 10, 0, 0, At(10, 0, 59) + 900, true, 999},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    BarDoor(fresh, c.startH, c.startM, c.startS, c.now);
    door.statusBarEnabled = c.barEnabled;
    std::string barAtSecondWait;
    fresh.clock.onWait = [&] {
      if (fresh.clock.waits.size() == 2) {
        barAtSecondWait = LocalScreen().RowText(25).substr(72, 7);
        fresh.line.input = "k";
      }
    };
    EXPECT_EQ('k', ReadKey());
    ASSERT_EQ(2u, fresh.clock.waits.size());
    EXPECT_EQ(c.firstWait, fresh.clock.waits[0]);
    // The pass after the wait refreshed the bar with the new minute.
    EXPECT_EQ(c.barEnabled ? "41 mins" : "       ", barAtSecondWait);
  }
}

// Without a sysop's screen nobody sees the minutes field: the wait goes on
// to the minute at which the time limit ends the session, or to the idle
// deadline, whichever comes first.
TEST(DoorReadKeyWait, HeadlessWaitsForTheEndOfTimeOrTheIdleLimit) {
  struct Case {
    const char* name;
    std::int16_t minutesLeft;
    bool barEnabled;
    long long endsAt;
    const char* row1;  // the end's message on the local screen
  };
  const Case kCases[] = {
      // 30 s used at 10:00:00; the third minute is used up at 10:02:30.
      {"time runs out first", 3, true, At(10, 2, 30), "You ran out of time!"},
      {"idle limit first", 42, true, At(10, 5, 0), ""},
      // Without the bar the time limit is never looked at.
      {"bar off", 3, false, At(10, 5, 0), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    BarDoor(fresh, 9, 59, 30, At(10, 0, 0) + 250);
    Platform().terminal = nullptr;
    door.statusBarEnabled = c.barEnabled;
    door.minutesLeft = c.minutesLeft;
    EXPECT_EQ(0, ExitCodeOf([] { ReadKey(); }));
    EXPECT_EQ(std::vector<int>{static_cast<int>(c.endsAt - At(10, 0, 0) - 250)}, fresh.clock.waits);
    EXPECT_EQ(c.endsAt, fresh.clock.ms_);
    EXPECT_EQ(c.row1, LocalScreen().RowText(1).substr(0, std::string(c.row1).size()));
  }
}

TEST(DoorReadKeyWait, EndsAtTheIdleDeadline) {
  FreshDoor fresh;
  // 10:00:00.730; the bar's minute changes at hh:mm:20.
  BarDoor(fresh, 9, 0, 20, At(10, 0, 0) + 730);
  door.minutesLeft = 999;
  door.idleLimitMinutes = 1;
  door.ansiEnabled = true;
  EXPECT_EQ(0, ExitCodeOf([] { ReadKey(); }));
  // First to the minute at 10:00:20, then to the end of the idle minute,
  // counted from 10:00:00 in whole seconds.
  EXPECT_EQ((std::vector<int>{19270, 40000}), fresh.clock.waits);
  EXPECT_EQ(At(10, 1, 0), fresh.clock.ms_);
  EXPECT_EQ("No activity in 1 minutes - quitting!", LocalScreen().RowText(2).substr(0, 36));
}

TEST(DoorReadKeyWait, TimeUpAtTheMinuteItRunsOut) {
  FreshDoor fresh;
  BarDoor(fresh, 9, 58, 45, At(10, 0, 0));
  door.minutesLeft = 3;  // the last minute runs out at 10:01:45
  EXPECT_EQ(0, ExitCodeOf([] { ReadKey(); }));
  EXPECT_EQ((std::vector<int>{45000, 60000}), fresh.clock.waits);
  EXPECT_EQ(At(10, 1, 45), fresh.clock.ms_);
  EXPECT_EQ("You ran out of time!", LocalScreen().RowText(1).substr(0, 20));
}

TEST(DoorReadKeyWait, PassAfterAWaitCountsTheMillisecondsItTook) {
  struct Case {
    const char* name;
    int endsAfter;  // ms
    std::int16_t countAfter;
  };
  constexpr Case kCases[] = {
      {"cut short at once", 0, 2},  // the first pass and one for the next
      {"cut short after 400 ms", 400, 401},
      {"a whole minute is one refresh", 60000, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    BarDoor(fresh, 10, 0, 0, At(10, 0, 0));
    door.pollCount = 0;
    fresh.clock.onWait = [&] {
      fresh.clock.nextWaitEndsAfterMs = c.endsAfter;
      fresh.line.input = "k";
    };
    EXPECT_EQ('k', ReadKey());
    EXPECT_EQ(c.countAfter, door.pollCount);
  }
}

TEST(DoorReadKeyWait, LoneEscAtTheKeyboardResolvesWhenDue) {
  FreshDoor fresh;
  LocalDoor();
  // The keyboard holds the start of a sequence that becomes Esc in 50 ms.
  fresh.keyboard.dueInMs = 50;
  fresh.clock.onWait = [&] {
    fresh.keyboard.dueInMs = -1;
    fresh.keyboard.Type({27});
  };
  EXPECT_EQ(27, ReadKey());
  EXPECT_EQ(std::vector<int>{50}, fresh.clock.waits);
}

TEST(DoorReadKeyWait, CarrierThatMustBeAskedForIsAskedOnceASecond) {
  struct Case {
    const char* name;
    int lineDue;  // what the line's DueInMs reports
    std::vector<int> waits;
  };
  const Case kCases[] = {
      // A serial line: the carrier goes during the sixth second.
      {"serial line", 1000, std::vector<int>(6, 1000)},
      // A line that reports its hang-up through poll has no timer: the wait
      // is for the idle deadline; here the fake clock stands for the
      // wake-up by the hang-up by ending the wait after 6 s.
      {"hang-up reported by poll", -1, {300000}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    RemoteDoor(fresh);
    fresh.line.dueInMs = c.lineDue;
    fresh.clock.onWait = [&] {
      if (fresh.clock.ms_ >= At(10, 0, 5)) fresh.line.carrier = false;
      if (c.lineDue < 0) {
        fresh.line.carrier = false;
        fresh.clock.nextWaitEndsAfterMs = 6000;
      }
    };
    EXPECT_EQ(0, ExitCodeOf([] { ReadKey(); }));
    EXPECT_EQ(c.waits, fresh.clock.waits);
    EXPECT_EQ(At(10, 0, 6), fresh.clock.ms_);
    EXPECT_TRUE(door.carrierLost);
  }
}

// A change of the time of day while the caller waits (the end or start of
// daylight saving, a clock set back by hand) takes no time from the caller
// and gives none: with a sysop's screen and headless, the key that comes
// three and a half minutes after the start is a key, three minutes are used.
TEST(DoorReadKey, ClockChangesTakeNoTime) {
  struct Case {
    const char* name;
    long long jumpMs;
  };
  constexpr Case kCases[] = {
      {"daylight saving ends: back an hour", -At(1, 0, 0)},
      {"daylight saving starts: on an hour", At(1, 0, 0)},
      {"set back two minutes", -At(0, 2, 0)},
      {"set on to the next day", At(23, 0, 0)},
  };
  for (const Case& c : kCases) {
    for (bool sysopScreen : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << c.name << (sysopScreen ? ", sysop's screen" : ", headless"));
      FreshDoor fresh;
      if (!sysopScreen) Platform().terminal = nullptr;
      RemoteDoor(fresh);
      door.statusBarEnabled = true;
      door.startHour = 10;
      door.minutesLeft = 90;
      door.timeLimitEnforced = true;
      door.lowTimeMinutes = 1;
      // The change comes 5 s after the start, the key 3.5 minutes after:
      // each cuts short the wait under way, as a real key does.
      fresh.clock.onWait = [&fresh, jumped = false, &c]() mutable {
        long long now = fresh.clock.ms_;
        if (!jumped && now >= At(10, 0, 5)) {
          fresh.clock.JumpTimeOfDay(c.jumpMs);
          jumped = true;
        }
        if (now >= At(10, 3, 30))
          fresh.line.input = "k";
        else
          fresh.clock.nextWaitEndsAfterMs =
              static_cast<int>((jumped ? At(10, 3, 30) : At(10, 0, 5)) - now);
      };
      std::uint8_t key = 0;
      if (int code = ExitCodeOf([&key] { key = ReadKey(); }); code != -1) {
        ADD_FAILURE() << "ended with " << code << ": " << LocalScreen().RowText(2);
        continue;
      }
      EXPECT_EQ('k', key);
      EXPECT_EQ(3, MinutesUsed());
      EXPECT_EQ(87, MinutesRemaining());
      EXPECT_EQ(210, IdleSeconds());
    }
  }
}
