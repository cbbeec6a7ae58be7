// The channel between the door and the caller's line, on the fake line and
// the fake clock: which bytes it takes off the line, which keys it gives and
// what it sends.
#include "platform/line/caller_channel.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fakes.h"

namespace {

using namespace std::string_literals;

std::string TakeKeys(CallerLine& channel) {
  std::string keys;
  std::uint8_t key;
  while (channel.ReadByte(key)) keys += static_cast<char>(key);
  return keys;
}

// A new channel on `clock` (telnet, UTF-8 or both) gets `first`, then
// `meanwhile` runs (time passes), then `rest`: the keys it gives.
template <typename Meanwhile>
std::string KeysAfterAPause(FakeClock& clock, bool telnet, bool utf8, const std::string& first,
                            Meanwhile meanwhile, const std::string& rest) {
  FakeLine line;
  CallerChannel channel(line, telnet, utf8, clock);
  line.input = first;
  std::string keys = TakeKeys(channel);
  meanwhile();
  line.input = rest;
  return keys + TakeKeys(channel);
}

// IAC DO ECHO, IAC WILL NAWS, IAC SB NAWS 0 80 0 24 IAC SE.
const std::string kNegotiation = "\xff\xfd\x01\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s;

}  // namespace

TEST(CallerChannel, NeitherTranslationIsTheLineItself) {
  FakeLine line;
  FakeClock clock;
  EXPECT_EQ(&line, TranslatedLine(&line, false, false, &clock));
  EXPECT_NE(&line, TranslatedLine(&line, true, false, &clock));
  EXPECT_NE(&line, TranslatedLine(&line, false, true, &clock));
}

TEST(CallerChannel, TelnetCommandsAreNoKeysAndWhatFollowsTheKeyStaysOnTheLine) {
  FakeLine line;
  FakeClock clock;
  CallerChannel channel(line, true, false, clock);
  line.input = kNegotiation + "k" + kNegotiation + "rest";
  ASSERT_TRUE(channel.DataReady());
  EXPECT_EQ(kNegotiation + "rest", line.input);  // nothing read past the key
  std::uint8_t key = 0;
  ASSERT_TRUE(channel.ReadByte(key));
  EXPECT_EQ('k', key);
  EXPECT_EQ("rest", TakeKeys(channel));
  EXPECT_EQ("", line.input);
}

TEST(CallerChannel, OnlyCommandsWaitingIsNoKey) {
  FakeLine line;
  FakeClock clock;
  CallerChannel channel(line, true, false, clock);
  line.input = kNegotiation;
  EXPECT_FALSE(channel.DataReady());
  EXPECT_EQ("", line.input);  // taken off the line, so a wait does not spin on them
}

TEST(CallerChannel, EnterPairIsTakenWholeWhenItCameTogether) {
  for (const std::string& pair : {"\r\0"s, "\r\n"s}) {
    SCOPED_TRACE(testing::PrintToString(pair));
    FakeLine line;
    FakeClock clock;
    CallerChannel channel(line, true, false, clock);
    line.input = pair + "next";
    std::uint8_t key = 0;
    ASSERT_TRUE(channel.ReadByte(key));
    EXPECT_EQ('\r', key);
    EXPECT_EQ("next", line.input);
  }
}

TEST(CallerChannel, EnterPairSplitAcrossReads) {
  FakeClock clock;
  auto pause = [&clock](int ms) { return [&clock, ms] { clock.Advance(ms); }; };
  EXPECT_EQ("\rz", KeysAfterAPause(clock, true, false, "\r", pause(100), "\0z"s));
  // A NUL long after the CR is a key of its own.
  EXPECT_EQ("\r\0z"s, KeysAfterAPause(clock, true, false, "\r", pause(1500), "\0z"s));
}

// A telnet client never sends a bare IAC: the bytes after one belong to its
// command however long they take, and none of them is a key.
TEST(CallerChannel, CommandSplitByAPauseIsStillACommand) {
  for (int ms : {500, 1500, 3600000}) {
    SCOPED_TRACE(ms);
    FakeClock clock;
    auto pause = [&clock, ms] { clock.Advance(ms); };
    EXPECT_EQ("z", KeysAfterAPause(clock, true, false, "\xff"s, pause, "\xfd\x01z"s));
    EXPECT_EQ("z", KeysAfterAPause(clock, true, false, "\xff\xfa\x1f\x00"s, pause,
                                   "\x50\x00\x18\xff\xf0z"s));
  }
}

TEST(CallerChannel, Utf8CharacterIsPutTogetherWithinTheBound) {
  FakeClock clock;
  auto pause = [&clock](int ms) { return [&clock, ms] { clock.Advance(ms); }; };
  EXPECT_EQ("\x82z", KeysAfterAPause(clock, false, true, "\xc3"s, pause(500), "\xa9z"));
  // Cut off by the bound: its '?', and the late byte is a stray one.
  EXPECT_EQ("??z", KeysAfterAPause(clock, false, true, "\xc3"s, pause(1500), "\xa9z"));
}

TEST(CallerChannel, BoundHoldsAcrossMidnight) {
  FakeClock clock;
  clock.Set(23, 59, 59);
  clock.Advance(500);
  // 500 ms later, on the next day.
  EXPECT_EQ("\x82z", KeysAfterAPause(
                         clock, false, true, "\xc3"s, [&] { clock.Set(0, 0, 0); }, "\xa9z"));
}

TEST(CallerChannel, ClockSetBackALittleDoesNotEndACharacter) {
  FakeClock clock;
  EXPECT_EQ("\x82z", KeysAfterAPause(
                         clock, false, true, "\xc3"s, [&] { clock.Advance(-2000); }, "\xa9z"));
}

// The bounds run on the steady time: the end or the start of daylight saving
// while a character is half read neither stretches nor ends its wait.
TEST(CallerChannel, ChangeOfLocalTimeMovesNoBound) {
  for (long long jumpMs : {-3600 * 1000LL, 3600 * 1000LL}) {
    SCOPED_TRACE(jumpMs);
    FakeClock clock;
    auto jump = [&clock, jumpMs](int ms) {
      return [&clock, jumpMs, ms] {
        clock.JumpTimeOfDay(jumpMs);
        clock.Advance(ms);
      };
    };
    EXPECT_EQ("\x82z", KeysAfterAPause(clock, false, true, "\xc3"s, jump(500), "\xa9z"));
    EXPECT_EQ("??z", KeysAfterAPause(clock, false, true, "\xc3"s, jump(1500), "\xa9z"));
  }
}

// A caller who streams telnet commands never keeps the key wait in the
// channel: one pass takes a block on a socket, a bounded number of single
// bytes elsewhere, and gives no key; the key after the flood comes in a
// later pass, and what follows it stays on the line.
TEST(CallerChannel, FloodOfCommandsIsTakenOnePassAtATime) {
  std::string flood;
  for (std::size_t i = 0; i < CallerChannel::kBlockBytes; ++i) flood += "\xff\xf1";
  for (bool canPeek : {true, false}) {
    SCOPED_TRACE(canPeek ? "socket" : "pipe or terminal");
    FakeLine line;
    line.canPeek = canPeek;
    FakeClock clock;
    CallerChannel channel(line, true, false, clock);
    line.input = flood + "k" + "rest";
    std::size_t pass = canPeek ? CallerChannel::kBlockBytes : CallerChannel::kByteReadsPerPass;
    EXPECT_FALSE(channel.DataReady());
    EXPECT_EQ(flood.size() - pass, line.input.size() - 5);
    std::size_t passes = 1;  // that gave no key
    while (!channel.DataReady() && passes < flood.size()) ++passes;
    EXPECT_EQ(flood.size() / pass, passes);  // the key comes in a pass of its own
    std::uint8_t key = 0;
    ASSERT_TRUE(channel.ReadByte(key));
    EXPECT_EQ('k', key);
    EXPECT_EQ("rest", line.input);
  }
}

// A UTF-8 character cut short by the next byte costs one key, its '?'. On a
// socket the byte that cut it stays on the line, for the BBS when the door
// ends on the '?', or for the next key. A pipe or a terminal cannot give a
// byte back: there it is the next key, held in the channel.
TEST(CallerChannel, ByteThatCutsACharacterShortStaysOnTheLine) {
  struct CutCase {
    const char* name;
    bool telnet, canPeek;
    std::string before, input, leftAfterKey, keys;
  };
  const CutCase cases[] = {
      {"cut by a key", false, true, "",
       "\xc3"
       "bREST",
       "bREST", "?bREST"},
      {"cut by a key, with telnet", true, true, "",
       "\xc3"
       "bREST",
       "bREST", "?bREST"},
      {"cut by a key in a later read", true, true, "\xc3", "bREST", "bREST", "?bREST"},
      {"cut by IAC IAC (0xFF, no lead byte either): both stay", true, true, "", "\xc3\xff\xffREST"s,
       "\xff\xffREST"s, "??REST"},
      {"cut by a new character", true, true, "", "\xe2\x96\xc3\xa9!", "\xc3\xa9!", "?\x82!"},
      {"cut after a command inside it", true, true, "",
       "\xc3\xff\xf1"
       "bREST",
       "bREST", "?bREST"},
      {"cut by Enter", true, true, "", "\xc3\r\0REST"s, "\r\0REST"s, "?\rREST"},
      {"pipe: the byte is read with it", true, false, "",
       "\xc3"
       "bREST",
       "REST", "?bREST"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLine line;
    line.canPeek = c.canPeek;
    FakeClock clock;
    CallerChannel channel(line, c.telnet, true, clock);
    line.input = c.before;
    EXPECT_FALSE(channel.DataReady());
    line.input = c.input;
    std::uint8_t key = 0;
    ASSERT_TRUE(channel.ReadByte(key));
    EXPECT_EQ('?', key);
    EXPECT_EQ(c.leftAfterKey, line.input);
    EXPECT_EQ(c.keys.substr(1), TakeKeys(channel));
  }
}

TEST(CallerChannel, IacIacIsTheKeyFF) {
  FakeLine line;
  FakeClock clock;
  CallerChannel channel(line, true, false, clock);
  line.input = "\xff\xff\xff\xfd\x01"s;
  std::uint8_t key = 0;
  ASSERT_TRUE(channel.ReadByte(key));
  EXPECT_EQ(0xFF, key);
  EXPECT_EQ("\xff\xfd\x01"s, line.input);
}

TEST(CallerChannel, TelnetOutputDoublesFF) {
  FakeLine line;
  FakeClock clock;
  CallerChannel channel(line, true, false, clock);
  channel.Write("a\xff\xdb"s);
  EXPECT_EQ("a\xff\xff\xdb"s, line.queued);
}

TEST(CallerChannel, Utf8OutputAndKeys) {
  FakeLine line;
  FakeClock clock;
  CallerChannel channel(line, false, true, clock);
  channel.Write("\x1b[0;31m\xdb\xdc\r\n"s);
  EXPECT_EQ("\x1b[0;31m\xe2\x96\x88\xe2\x96\x84\r\n"s, line.queued);

  line.input =
      "\xc3\xa9\xe2\x82\xac"s
      "a";
  std::uint8_t key = 0;
  ASSERT_TRUE(channel.ReadByte(key));
  EXPECT_EQ(0x82, key);
  EXPECT_EQ(
      "\xe2\x82\xac"s
      "a",
      line.input);  // the next character stays on the line
  EXPECT_EQ("?a", TakeKeys(channel));
}

TEST(CallerChannel, Utf8CharacterCutOffByTheBoundIsOneQuestionMark) {
  FakeLine line;
  FakeClock clock;
  CallerChannel channel(line, false, true, clock);
  line.input = "\xe2\x96"s;
  EXPECT_FALSE(channel.DataReady());
  clock.Advance(1500);
  EXPECT_EQ("?", TakeKeys(channel));
}

// A key wait sleeps on the line's descriptor; what the channel holds
// without a byte to come tells it how long it may sleep.
TEST(CallerChannel, DueForHeldKeysACutCharacterAndTheLine) {
  FakeLine line;
  FakeClock clock;
  CallerChannel channel(line, true, true, clock);
  EXPECT_EQ(-1, channel.DueInMs());
  line.dueInMs = 1000;  // a serial line's carrier check comes through
  EXPECT_EQ(1000, channel.DueInMs());
  line.dueInMs = -1;
  // Half a UTF-8 character: due once it counts as cut off.
  line.input = "\xe2\x96"s;
  EXPECT_FALSE(channel.DataReady());
  int due = channel.DueInMs();
  EXPECT_GT(due, static_cast<int>(kUtf8CharacterLimitMs));
  clock.Advance(due);
  EXPECT_TRUE(channel.DataReady());
  EXPECT_EQ(0, channel.DueInMs());  // the '?' is held
  EXPECT_EQ("?", TakeKeys(channel));
  // A telnet command cut short gives no key: nothing is due for it.
  line.input = "\xff\xfd"s;
  EXPECT_FALSE(channel.DataReady());
  EXPECT_EQ(-1, channel.DueInMs());
}

TEST(CallerChannel, TelnetAndUtf8Together) {
  FakeLine line;
  FakeClock clock;
  CallerChannel channel(line, true, true, clock);
  line.input = "\xc3"s + kNegotiation + "\xa9\r\0"s;
  EXPECT_EQ("\x82\r", TakeKeys(channel));
  EXPECT_EQ("", line.input);
  channel.Write("\xb0\xff"s);
  EXPECT_EQ("\xe2\x96\x91\xc2\xa0"s, line.queued);  // UTF-8 has no 0xFF to double
}
