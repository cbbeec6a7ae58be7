// /UA on the fake line: what the probe sends, what the terminal's answer
// makes of the caller's character set, and the caller's typing around it.
#include "door/input/caller_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/input/fossil.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/key_reading.h"

namespace {

using namespace std::string_literals;

const std::string kProbe = "\r\xC3\xB1\x1b[6n\r\x1b[K";

struct ProbeCase {
  const char* name;
  std::vector<std::string> pieces;  // the first comes with the probe, one more at each wait
  CallerProbe found;
  std::string keys;  // the keys left, in order
  // On a socket, which the door can look into: keys came before the answer
  // after a first one, and stay on the line (the keys read are the same).
  bool keysFirstOnSocket = false;
};

const std::vector<ProbeCase>& ProbeCases() {
  static const std::vector<ProbeCase> cases = {
      {"UTF-8 terminal", {"\x1b[1;2R"}, kProbeUtf8, ""},
      {"code page 437 terminal", {"\x1b[1;3R"}, kProbeCp437, ""},
      {"a column that fits neither", {"\x1b[1;1R"}, kProbeCp437, ""},
      {"no answer", {}, kProbeNoAnswer, ""},
      {"the answer after a wait", {"", "", "\x1b[7;2R"}, kProbeUtf8, ""},
      {"split across reads", {"\x1b", "[1", "2;", "2", "R"}, kProbeUtf8, ""},
      {"keys before and after", {"ab\x1b[1;2Rcd"}, kProbeUtf8, "abcd", true},
      {"keys between the pieces", {"a\x1b[", "1;3R", "b"}, kProbeCp437, "a"},
      {"Enter typed before", {"\r\x1b[1;2R"}, kProbeUtf8, "\r"},
      {"an arrow key is keys", {"\x1b[A\x1b[1;3R"}, kProbeCp437, "\x1b[A"},
      {"no column", {"\x1b[1;R"}, kProbeNoAnswer, "\x1b[1;R"},
      {"too many digits", {"\x1b[99999;1R"}, kProbeNoAnswer, "\x1b[99999;1R", true},
      {"neither number", {"\x1b[;R"}, kProbeNoAnswer, "\x1b[;R", true},
      {"UTF-8 typed after the answer", {"\x1b[1;2R\xc3\xa9"}, kProbeUtf8, "\x82"},
  };
  return cases;
}

// An ANSI caller's door with /UA and its line open, as the probe finds it.
// The fake line is looked into (as a socket is) unless the test says not.
bool ReadyToAsk() {
  SetKeyReadingDoor(false);
  door.callerUtf8Ask = true;
  door.graphicsMode = kGraphicsAnsi;
  return FossilInit();
}

// The rest of the keys on the line, taken without waiting. A pass that ends
// on a report (a late answer) gives no key, so a few more are tried.
std::string KeysLeft() {
  std::string keys;
  std::uint8_t key = 0;
  for (int pass = 0; pass < 4; ++pass)
    while (FossilDataReady()) {
      FossilReadChar(key);
      keys += static_cast<char>(key);
    }
  return keys;
}

}  // namespace

TEST(AskCallerTerminal, AnswersAndTyping) {
  for (const ProbeCase& c : ProbeCases())
    for (bool socket : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (socket ? ", socket" : ", pipe or terminal"));
      FreshDoor fresh;
      fresh.line.canPeek = socket;
      ASSERT_TRUE(ReadyToAsk());
      std::size_t next = 0;
      if (!c.pieces.empty()) fresh.line.answer = c.pieces[next++];
      // An empty piece is a wait that input cuts short after a while.
      fresh.clock.onWait = [&] {
        if (next >= c.pieces.size()) return;
        if (c.pieces[next].empty()) fresh.clock.nextWaitEndsAfterMs = 300;
        fresh.line.input += c.pieces[next++];
      };
      fresh.clock.inputWaiting = [&] { return !fresh.line.input.empty(); };
      AskCallerTerminal();
      fresh.clock.onWait = nullptr;
      fresh.clock.inputWaiting = nullptr;
      EXPECT_EQ(kProbe, fresh.line.All());
      CallerProbe found = socket && c.keysFirstOnSocket ? kProbeKeysFirst : c.found;
      EXPECT_EQ(found, door.callerProbe);
      EXPECT_EQ(found == kProbeUtf8, door.callerUtf8);
      EXPECT_EQ(c.keys, KeysLeft());
      // The late answer of a second request is no key either.
      fresh.line.input = "\x1b[3;3Rz";
      EXPECT_EQ('z', ReadKey());
    }
}

// Reports that were already on the line when the probe went out (an earlier
// program's, or typed) are no answer: they are dropped, and the keys around
// them stay.
TEST(AskCallerTerminal, OnlyAReportAfterTheProbeIsTheAnswer) {
  struct StaleCase {
    const char* name;
    std::string before;  // on the line before the probe
    std::string after;   // what comes with the probe
    CallerProbe found;
    std::string keys;
    // On a socket: keys after a first one were waiting, so nothing is asked.
    bool typedAheadOnSocket = false;
  };
  const std::vector<StaleCase> cases = {
      {"a stale report, then the answer", "\x1b[5;3R", "\x1b[1;2R", kProbeUtf8, ""},
      {"a stale UTF-8 report, then the answer", "\x1b[5;2R", "\x1b[1;3R", kProbeCp437, ""},
      {"a stale report only", "\x1b[5;3R", "", kProbeNoAnswer, ""},
      {"keys around a stale report", "ab\x1b[5;3Rcd", "\x1b[1;2R", kProbeUtf8, "abcd", true},
      {"a stale report cut by the probe", "x\x1b[5;", "3R\x1b[1;2Ry", kProbeUtf8, "xy"},
  };
  for (const StaleCase& c : cases)
    for (bool socket : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (socket ? ", socket" : ", pipe or terminal"));
      FreshDoor fresh;
      fresh.line.canPeek = socket;
      ASSERT_TRUE(ReadyToAsk());
      fresh.line.input = c.before;
      fresh.line.answer = c.after;
      AskCallerTerminal();
      bool notAsked = socket && c.typedAheadOnSocket;
      EXPECT_EQ(notAsked ? "" : kProbe, fresh.line.All());
      EXPECT_EQ(notAsked ? kProbeTypedAhead : c.found, door.callerProbe);
      EXPECT_EQ(c.keys, KeysLeft());
    }
}

// On a pipe or terminal, which cannot be looked into, the caller's keys while
// the probe waits are kept up to the bound, and the rest of a flood is
// dropped; the sysop's keys are kept for the key wait.
TEST(AskCallerTerminal, KeysDuringTheWaitAreBounded) {
  FreshDoor fresh;
  fresh.line.canPeek = false;
  ASSERT_TRUE(ReadyToAsk());
  fresh.line.answer = std::string(3 * CallerLine::kHeldKeysMost, 'a') + "\x1b[1;2Rz";
  fresh.keyboard.Type({'s', 0, 59});  // a key and F1
  AskCallerTerminal();
  EXPECT_EQ(kProbeUtf8, door.callerProbe);
  EXPECT_EQ(std::string(CallerLine::kHeldKeysMost, 'a') + "z", KeysLeft());
  EXPECT_EQ('s', ReadKeyCode());
  EXPECT_EQ(0, ReadKeyCode());
  EXPECT_EQ(59, ReadKeyCode());
  EXPECT_FALSE(KeyWaiting());
}

// Alt-H while the probe waits hangs up at once, as in the key wait.
TEST(AskCallerTerminal, AltHHangsUpDuringTheWait) {
  FreshDoor fresh;
  ASSERT_TRUE(ReadyToAsk());
  fresh.keyboard.Type({0, 35});
  AskCallerTerminal();
  EXPECT_EQ(1, fresh.line.drops);
  EXPECT_EQ(kProbeNoAnswer, door.callerProbe);
  EXPECT_TRUE(fresh.clock.waits.empty());
}

TEST(AskCallerTerminal, SilentTerminalIsWaitedForAboutASecond) {
  FreshDoor fresh;
  ASSERT_TRUE(ReadyToAsk());
  AskCallerTerminal();
  int waited = 0;
  for (int ms : fresh.clock.waits) waited += ms;
  EXPECT_EQ(kCallerProbeWaitMs, waited);
  EXPECT_EQ(kProbeNoAnswer, door.callerProbe);
}

TEST(AskCallerTerminal, NotAskedWithoutUaOrWithoutAnsi) {
  for (bool ask : {false, true}) {
    SCOPED_TRACE(ask ? "/UA, no ANSI" : "no /UA");
    FreshDoor fresh;
    SetKeyReadingDoor(false);
    door.callerUtf8Ask = ask;
    door.graphicsMode = ask ? kGraphicsAscii : kGraphicsAnsi;
    ASSERT_TRUE(FossilInit());
    AskCallerTerminal();
    EXPECT_EQ("", fresh.line.All());
    EXPECT_EQ(kProbeNotAsked, door.callerProbe);
    EXPECT_TRUE(fresh.clock.waits.empty());
  }
}

// What the door does not use stays on a socket for the BBS, as at the key
// wait: the probe takes no key past the first, so the line keeps what the
// key wait would have left. On a pipe or terminal, which cannot be looked
// into, the wait reads on to the answer as before.
TEST(AskCallerTerminal, KeysTheDoorDoesNotUseStayOnASocket) {
  struct LeftCase {
    const char* name;
    std::string before;  // on the line before the probe
    std::string after;   // what comes with the probe
    CallerProbe found;
    char key;                  // the key the door ends on
    std::string leftOnSocket;  // on the line after the probe and the door's key
  };
  const LeftCase cases[] = {
      {"typed while the probe waits", "", "abcREST", kProbeKeysFirst, 'a', "bcREST"},
      {"typed ahead", "abcREST", "", kProbeTypedAhead, 'a', "bcREST"},
      {"one key typed ahead, then the answer", "a", "\x1b[1;2RREST", kProbeUtf8, 'a', "REST"},
      {"a key, the answer, more keys", "", "a\x1b[1;2RREST", kProbeUtf8, 'a', "REST"},
      {"keys, then the answer", "", "ab\x1b[1;2RREST", kProbeKeysFirst, 'a', "b\x1b[1;2RREST"},
      {"the answer, then keys", "", "\x1b[1;3Rabc", kProbeCp437, 'a', "bc"},
  };
  for (const LeftCase& c : cases)
    for (bool socket : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (socket ? ", socket" : ", pipe or terminal"));
      FreshDoor fresh;
      fresh.line.canPeek = socket;
      ASSERT_TRUE(ReadyToAsk());
      fresh.line.input = c.before;
      fresh.line.answer = c.after;
      // A wait ends early for bytes on the line, not for keys already read.
      fresh.clock.inputWaiting = [&] { return !fresh.line.input.empty(); };
      AskCallerTerminal();
      fresh.clock.inputWaiting = nullptr;
      if (socket) {
        EXPECT_EQ(c.found, door.callerProbe);
      }
      std::uint8_t key = 0;
      ASSERT_TRUE(FossilDataReady());
      FossilReadChar(key);
      EXPECT_EQ(c.key, static_cast<char>(key));
      // What the door has not read stays for the BBS.
      if (socket) {
        EXPECT_EQ(c.leftOnSocket, fresh.line.input + fresh.line.answer);
      }
    }
}
