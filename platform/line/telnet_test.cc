#include "platform/line/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Feeds `bytes` in pieces of `step`, the clock moving 10 ms between pieces,
// and returns the data bytes that came out.
std::string Read(TelnetReader& reader, std::string_view bytes, std::size_t step, long long& now) {
  std::string data;
  for (std::size_t i = 0; i < bytes.size(); i += step) {
    for (char c : bytes.substr(i, step)) {
      std::uint8_t out = 0;
      if (reader.Feed(static_cast<std::uint8_t>(c), now, out)) data += static_cast<char>(out);
    }
    now += 10;
  }
  return data;
}

struct ReadCase {
  const char* name;
  std::string_view bytes;
  std::string_view data;
  bool inCommandAfter = false;
};

// IAC 255, SB 250, WILL 251, WONT 252, DO 253, DONT 254, SE 240.
constexpr ReadCase kReadCases[] = {
    {"plain bytes pass", "ab\x1b[A\x7f\x01"sv, "ab\x1b[A\x7f\x01"sv},
    {"DO ECHO", "a\xff\xfd\x01z"sv, "az"sv},
    {"WILL NAWS", "a\xff\xfb\x1fz"sv, "az"sv},
    {"WONT and DONT", "\xff\xfc\x03\xff\xfe\x22z"sv, "z"sv},
    {"option byte 255 is the option, not IAC", "\xff\xfd\xffz"sv, "z"sv},
    {"option byte CR is the option, not Enter", "\xff\xfb\x0dz"sv, "z"sv},
    {"SB NAWS 80x24", "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0z"sv, "z"sv},
    {"SB with IAC IAC inside", "\xff\xfa\x1f\x00\xff\xff\x00\x18\xff\xf0z"sv, "z"sv},
    {"SB TTYPE IS text", "\xff\xfa\x18\x00xterm\xff\xf0z"sv, "z"sv},
    {"SB cut short by IAC WILL", "\xff\xfa\x18\x01\xff\xfb\x01z"sv, "z"sv},
    {"SB cut short by IAC NOP", "\xff\xfa\x18\x01\xff\xf1z"sv, "z"sv},
    {"NOP", "\xff\xf1z"sv, "z"sv},
    {"GA", "\xff\xf9z"sv, "z"sv},
    {"AYT", "\xff\xf6z"sv, "z"sv},
    {"every two-byte command",
     "\xff\xf0\xff\xf1\xff\xf2\xff\xf3\xff\xf4\xff\xf5\xff\xf6\xff\xf7\xff\xf8\xff\xf9z"sv, "z"sv},
    {"unknown command byte", "\xff\x41z"sv, "z"sv},
    {"IAC IAC is 0xFF", "a\xff\xffz"sv, "a\xffz"sv},
    {"two IAC IAC", "\xff\xff\xff\xff"sv, "\xff\xff"sv},
    {"CR NUL is CR", "\r\0z"sv, "\rz"sv},
    {"CR LF is CR", "\r\nz"sv, "\rz"sv},
    {"CR CR are two", "\r\r\0"sv, "\r\r"sv},
    {"CR then a key", "\rz"sv, "\rz"sv},
    {"only one NUL belongs to the CR", "\r\0\0"sv, "\r\0"sv},
    {"LF alone is a key", "\nz"sv, "\nz"sv},
    {"NUL alone is a key", "\0z"sv, "\0z"sv},
    {"a command between CR and its NUL", "\r\xff\xf1\0z"sv, "\rz"sv},
    {"lone IAC at the end", "ab\xff"sv, "ab"sv, true},
    {"DO without its option at the end", "ab\xff\xfd"sv, "ab"sv, true},
    {"SB without SE at the end", "ab\xff\xfa\x1f\x00"sv, "ab"sv, true},
};

}  // namespace

TEST(TelnetReader, TakesCommandsOffTheInput) {
  for (const ReadCase& c : kReadCases)
    for (std::size_t step : {c.bytes.size(), std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
      TelnetReader reader;
      long long now = 0;
      EXPECT_EQ(c.data, Read(reader, c.bytes, step, now));
      EXPECT_EQ(c.inCommandAfter, reader.InCommand());
    }
}

TEST(TelnetReader, SplitSequenceIsPutTogetherWithinTheBound) {
  TelnetReader reader;
  long long now = 0;
  EXPECT_EQ("", Read(reader, "\xff"sv, 1, now));
  now = 600;
  EXPECT_EQ("", Read(reader, "\xfd"sv, 1, now));
  now = 1000;  // exactly the bound after the IAC: still in time
  EXPECT_EQ("z", Read(reader, "\x01z"sv, 1, now));
}

TEST(TelnetReader, SequenceWhoseRestComesLateIsDropped) {
  struct LateCase {
    const char* name;
    std::string_view before, after, data;
  };
  const LateCase cases[] = {
      {"lone IAC", "\xff"sv, "az"sv, "az"sv},
      {"DO without option", "\xff\xfd"sv, "\x01z"sv, "\x01z"sv},
      {"SB without end", "\xff\xfa\x1f\x00"sv, "\x50z"sv, "\x50z"sv},
      {"CR whose NUL comes late", "\r"sv, "\0z"sv, "\0z"sv},
  };
  for (const LateCase& c : cases)
    for (bool expireFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (expireFirst ? ", expired while idle" : ""));
      TelnetReader reader;
      long long now = 0;
      Read(reader, c.before, c.before.size(), now);
      now = 1500;
      if (expireFirst) {
        reader.Expire(now);
        EXPECT_FALSE(reader.InCommand());
        EXPECT_FALSE(reader.AfterCr());
      }
      EXPECT_EQ(c.data, Read(reader, c.after, 1, now));
    }
}

TEST(TelnetReader, ExpireLeavesAFreshSequenceAlone) {
  TelnetReader reader;
  long long now = 5000;
  Read(reader, "\xff\xfa"sv, 2, now);
  reader.Expire(now + 900);
  EXPECT_TRUE(reader.InCommand());
  now += 950;
  EXPECT_EQ("z", Read(reader, "\x1f\xff\xf0z"sv, 4, now));
}

TEST(TelnetOutput, EveryFFIsDoubled) {
  struct OutCase {
    std::string_view in, out;
  };
  const OutCase cases[] = {
      {""sv, ""sv},
      {"plain\r\n\x1b[0m"sv, "plain\r\n\x1b[0m"sv},
      {"a\xff"
       "b"sv,
       "a\xff\xff"
       "b"sv},
      {"\xff\xff"sv, "\xff\xff\xff\xff"sv},
      {"\xfe\xdb\x00"sv, "\xfe\xdb\x00"sv},
  };
  for (const OutCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    std::string out = "x";
    AppendTelnetEscaped(c.in, out);
    EXPECT_EQ("x" + std::string(c.out), out);
  }
}
