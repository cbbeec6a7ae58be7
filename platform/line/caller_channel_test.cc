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

// A new telnet channel on `clock` gets IAC DO of a split command, then
// `meanwhile` runs (time passes), then the command's last byte and 'z': the
// keys it gives. Within the bound the command is put together and only 'z'
// is a key; after it the rest is keys.
template <typename Meanwhile>
std::string KeysAfterASplitCommand(FakeClock& clock, Meanwhile meanwhile) {
  FakeLine line;
  CallerChannel channel(line, true, false, clock);
  line.input = "\xff\xfd"s;
  EXPECT_FALSE(channel.DataReady());
  meanwhile();
  line.input = "\x01z"s;
  return TakeKeys(channel);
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
  FakeLine line;
  FakeClock clock;
  CallerChannel channel(line, true, false, clock);
  line.input = "\r";
  EXPECT_EQ("\r", TakeKeys(channel));
  clock.Advance(100);
  line.input = "\0z"s;
  EXPECT_EQ("z", TakeKeys(channel));
}

TEST(CallerChannel, SplitCommandIsPutTogetherOrDroppedAfterTheBound) {
  FakeClock clock;
  EXPECT_EQ("z", KeysAfterASplitCommand(clock, [&] { clock.Advance(500); }));
  EXPECT_EQ("\x01z"s, KeysAfterASplitCommand(clock, [&] { clock.Advance(1500); }));
}

TEST(CallerChannel, BoundHoldsAcrossMidnight) {
  FakeClock clock;
  clock.Set(23, 59, 59);
  clock.Advance(500);
  // 500 ms later, on the next day.
  EXPECT_EQ("z", KeysAfterASplitCommand(clock, [&] { clock.Set(0, 0, 0); }));
}

TEST(CallerChannel, ClockSetBackALittleDoesNotEndASequence) {
  FakeClock clock;
  EXPECT_EQ("z", KeysAfterASplitCommand(clock, [&] { clock.Advance(-2000); }));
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
