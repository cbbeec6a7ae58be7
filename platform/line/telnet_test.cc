#include "platform/line/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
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

// Feeds `bytes` whole and then byte by byte to fresh readers: each must give
// `data` and end inside a command or not as `inCommandAfter` says.
void ExpectRead(const char* name, std::string_view bytes, std::string_view data,
                bool inCommandAfter) {
  for (std::size_t step : {bytes.size(), std::size_t{1}}) {
    SCOPED_TRACE(testing::Message() << name << ", step " << step);
    TelnetReader reader;
    long long now = 0;
    EXPECT_EQ(data, Read(reader, bytes, step, now));
    EXPECT_EQ(inCommandAfter, reader.InCommand());
  }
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
  for (const ReadCase& c : kReadCases) ExpectRead(c.name, c.bytes, c.data, c.inCommandAfter);
}

// A telnet client never sends a bare IAC: a command is put together however
// long its bytes take. Only the partner of a CR has a time bound.
TEST(TelnetReader, SequenceSplitByAPauseIsStillACommand) {
  struct PauseCase {
    const char* name;
    std::string_view before, after, data;
    long long pauseMs;
  };
  const PauseCase cases[] = {
      {"lone IAC, then NOP", "\xff"sv, "\xf1z"sv, "z"sv, 1300},
      {"IAC, then DO ECHO", "\xff"sv, "\xfd\x01z"sv, "z"sv, 1300},
      {"DO, then its option", "\xff\xfd"sv, "\x01z"sv, "z"sv, 60000},
      {"SB cut in its payload", "\xff\xfa\x1f\x00"sv, "\x50\x00\x18\xff\xf0z"sv, "z"sv, 1300},
      {"SB cut between IAC and SE", "\xff\xfa\x1f\x00\xff"sv, "\xf0z"sv, "z"sv, 86400000},
      {"CR whose NUL comes within the bound", "\r"sv, "\0z"sv, "z"sv, 1000},
      {"CR whose NUL comes late", "\r"sv, "\0z"sv, "\0z"sv, 1001},
      {"CR whose LF comes late", "\r"sv, "\nz"sv, "\nz"sv, 1300},
  };
  for (const PauseCase& c : cases)
    for (bool expireFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (expireFirst ? ", expired while idle" : ""));
      TelnetReader reader;
      long long now = 0;
      EXPECT_EQ(c.before == "\r"sv ? "\r"sv : ""sv, Read(reader, c.before, 1, now));
      now = c.pauseMs;  // since the sequence (or the CR) began
      if (expireFirst) reader.Expire(now);
      EXPECT_EQ(c.before != "\r"sv, reader.InCommand());
      EXPECT_EQ(c.data, Read(reader, c.after, 1, now));
    }
}

// A subnegotiation is bound by its length: once 512 bytes of payload (IAC IAC
// counted once) have come without IAC SE, what follows is data again.
TEST(TelnetReader, SubnegotiationIsBoundByItsLength) {
  const std::string sb = "\xff\xfa\x18";  // IAC SB TTYPE
  const std::string full(kTelnetSubnegotiationLimit, 'x');
  const std::string doubled = "\xff\xff" + std::string(kTelnetSubnegotiationLimit - 1, 'x');
  struct LengthCase {
    const char* name;
    std::string bytes, data;
    bool inCommandAfter;
  };
  const LengthCase cases[] = {
      {"a whole payload, then IAC SE", sb + full + "\xff\xf0z", "z", false},
      {"a whole payload waits for IAC SE", sb + full, "", true},
      {"a whole payload, then a command ends it", sb + full + "\xff\xf1z", "z", false},
      {"one byte past the payload is data", sb + full + "ab", "ab", false},
      {"IAC IAC counts once", sb + doubled + "ab", "ab", false},
      {"IAC IAC past the payload is 0xFF", sb + full + "\xff\xffz", "\xffz", false},
      {"Enter past the payload", sb + full + "\r\0z"s, "\rz", false},
      {"a second subnegotiation counts afresh", sb + full + "\xff\xf0" + sb + full + "\xff\xf0z",
       "z", false},
  };
  for (const LengthCase& c : cases) ExpectRead(c.name, c.bytes, c.data, c.inCommandAfter);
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

// The modes the door asked for are given back only where the client agreed
// to them: its last DO or DONT for the option counts, and only for ECHO and
// SGA on the door's side (DO; WILL is about the client's side).
TEST(TelnetModesGivenBack, OnlyTheModesTheClientAgreedTo) {
  const std::string wontEcho = "\xff\xfc\x01", wontSga = "\xff\xfc\x03";
  struct AnswerCase {
    const char* name;
    std::string_view answers;  // what the client sent
    std::string givenBack;
  };
  const AnswerCase cases[] = {
      {"no answer", ""sv, ""},
      {"agreed to both", "\xff\xfd\x01\xff\xfd\x03"sv, wontEcho + wontSga},
      {"agreed to both, SGA first", "\xff\xfd\x03\xff\xfd\x01"sv, wontEcho + wontSga},
      {"agreed to ECHO only", "\xff\xfd\x01"sv, wontEcho},
      {"agreed to SGA, refused ECHO", "\xff\xfe\x01\xff\xfd\x03"sv, wontSga},
      {"refused both", "\xff\xfe\x01\xff\xfe\x03"sv, ""},
      {"agreed, then took it back", "\xff\xfd\x01\xff\xfe\x01"sv, ""},
      {"WILL ECHO is the client's side", "\xff\xfb\x01\xff\xfb\x03"sv, ""},
      {"DO of another option", "\xff\xfd\x18"sv, ""},
      {"answers among keys and a subnegotiation",
       "a\xff\xfd\x01\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\r\0\xff\xfd\x03z"sv, wontEcho + wontSga},
      {"IAC IAC then 0xFD 0x01 is data", "\xff\xff\xfd\x01"sv, ""},
  };
  for (const AnswerCase& c : cases)
    for (std::size_t step : {c.answers.size(), std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
      TelnetReader reader;
      long long now = 0;
      Read(reader, c.answers, step ? step : 1, now);
      EXPECT_EQ(c.givenBack, TelnetModesGivenBack(reader));
    }
}
